/*
 * Turns an ABL pattern file into an import. The text form is cut into lines, and each line is a
 * step line, a comment that starts a new pattern, or a comment carrying name: value knob settings.
 * The XML form is scanned for property="..." elements, whose values fill per-step tables before
 * any steps are built. Both forms feed one AblRead, whose pattern list and KnobCollector keep
 * memory bounded. parseAblPattern hands the patterns to buildImport, then mapKnobs lays the knob
 * settings onto the preset; applyAblParams reads a companion parameter text through the same
 * collector and mapping.
 */
#include "interchange/patternimport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string_view>

#include "params/param_table.h"
#include "presets/instrument_presets.h"

namespace mirzobaltek {

namespace {

constexpr char kAblDescription[] =
    "Imported from an ABL text pattern file. The notes, slides and accents are exactly what the "
    "file held; the knob settings are that file's own, read through this plugin's ranges, which "
    "puts them in the right area rather than on the same number.";

// Numbers are read from at most this many characters: enough for any number a program writes,
// and a megabyte of digits costs nothing.
constexpr std::size_t kMaxNumberChars = 128;

// Patterns beyond the 64 an import keeps only matter for whether one of them holds a step, so
// they all share the one extra pattern at the end.
constexpr std::size_t kMaxPatternsRead = kPatternCount + 1;

// Keeps a hostile pitch far from overflow; every such note is out of range anyway.
constexpr double kMaxPitch = 1e6;

// A PITCH of 0 in a six-token step line or an XML step lands on this key, which is also what
// noteKey gives for C-3 (semitone 0 plus 12 times 3).
constexpr int kBaseKey = 36;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The "C" locale, so that a host running under a decimal comma reads "0.5" as one half.
locale_t cLocale() {
    // Made once, on first use, under the language's thread-safe rule for static locals; newlocale
    // gives a null handle when it fails, and readNumber checks for that.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Copies the start of text (after leading white space) into buf as a terminated string.
void numberText(std::string_view text, std::array<char, kMaxNumberChars + 1>& buf) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    // Empty or all-white text gives n of 0 and so an empty string, from which nothing is read;
    // longer text is cut at kMaxNumberChars.
    const std::size_t n = std::min(text.size() - i, kMaxNumberChars);
    std::memcpy(buf.data(), text.data() + i, n);
    buf[n] = '\0';
}

// strtod: leading white space skipped, the longest valid prefix; false when nothing was read.
bool readNumber(std::string_view text, double& value) {
    std::array<char, kMaxNumberChars + 1> buf;
    numberText(text, buf);
    char* end = nullptr;
    const locale_t locale = cLocale();
    // Falls back to std::strtod under the current locale when no C locale could be made.
    value = locale != static_cast<locale_t>(nullptr) ? strtod_l(buf.data(), &end, locale)
                                                     : std::strtod(buf.data(), &end);
    // end stays at the buffer start only when no prefix parsed, so "0.5abc" gives true with 0.5,
    // and "abc" gives false.
    return end != buf.data();
}

bool readInteger(std::string_view text, long& value) {
    std::array<char, kMaxNumberChars + 1> buf;
    numberText(text, buf);
    char* end = nullptr;
    value = std::strtol(buf.data(), &end, 10);
    return end != buf.data();
}

std::string lower(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Walks the runs of non-white characters of a text without storing them.
class Tokens {
public:
    explicit Tokens(std::string_view text) : rest_(text) {}
    // Skips white space, stores the next token and drops everything up to its end from rest_, so
    // each call continues after the last token; false once only white space remains.
    bool next(std::string_view& token) {
        std::size_t i = 0;
        while (i < rest_.size() && isSpace(rest_[i]))
            ++i;
        if (i == rest_.size()) return false;
        std::size_t j = i;
        while (j < rest_.size() && !isSpace(rest_[j]))
            ++j;
        token = rest_.substr(i, j - i);
        rest_.remove_prefix(j);
        return true;
    }

private:
    std::string_view rest_;
};

// Calls f(line) for each line cut at line feeds, the piece after the last one included.
template <typename F> void forEachLine(std::string_view text, F&& f) {
    while (true) {
        const std::size_t nl = text.find('\n');
        // substr with npos takes the rest, so text with no line feed, empty text included, gives
        // exactly one call, and a trailing line feed gives a final empty line; carriage returns
        // stay in the line.
        f(text.substr(0, nl));
        if (nl == std::string_view::npos) return;
        text.remove_prefix(nl + 1);
    }
}

bool isZero(std::string_view token) {
    // Only the exact token "0" counts as zero; "0.0", "00" or "off" all read as set.
    return token == "0";
}

enum class KnobMapping { Normalized, Volume };

struct KnobTarget {
    const char* name;
    std::uint32_t id;
    KnobMapping mapping;
};

// "tune" and "tuning" share kParamTuning, so KnobCollector treats them as one parameter and the
// later one wins. Only volume goes through volumeDb; the rest are knob positions for
// mapNormalized.
constexpr KnobTarget kKnobTargets[] = {
    {"waveform", kParamWaveform, KnobMapping::Normalized},
    {"tune", kParamTuning, KnobMapping::Normalized},
    {"tuning", kParamTuning, KnobMapping::Normalized},
    {"cutoff", kParamCutoff, KnobMapping::Normalized},
    {"resonance", kParamResonance, KnobMapping::Normalized},
    {"envmod", kParamEnvMod, KnobMapping::Normalized},
    {"decay", kParamDecay, KnobMapping::Normalized},
    {"accent", kParamAccent, KnobMapping::Normalized},
    {"drive", kParamDrive, KnobMapping::Normalized},
    {"distort", kParamDistMix, KnobMapping::Normalized},
    {"volume", kParamVolume, KnobMapping::Volume},
};

const KnobTarget* knobTarget(std::string_view name) {
    for (const KnobTarget& t : kKnobTargets)
        if (name == t.name) return &t;
    return nullptr;
}

// A knob volume where 0.75 is the usual -6 dB; silence and not-a-number give the floor.
double volumeDb(double v) {
    // The negated test also catches not-a-number. For example, 0.75 gives 20*log10(1)-6 = -6 dB,
    // and 1.5 gives about +0.02, which is clamped to 0.
    if (!(v > 0)) return -60;
    return std::clamp(20 * std::log10(v / 0.75) - 6, -60.0, 0.0);
}

constexpr std::size_t longestKnobName() {
    std::size_t longest = 0;
    for (const KnobTarget& t : kKnobTargets)
        longest = std::max(longest, std::string_view(t.name).size());
    return longest;
}
// Lets KnobCollector reject a longer name before copying and lower-casing it, since such a name
// can match no target.
constexpr std::size_t kLongestKnobName = longestKnobName();

// Knob settings in the order found, keeping what mapKnobs would make of them: names with no
// parameter are dropped and a later setting of a parameter replaces the earlier one where it
// stood. So a file of a million settings holds at most one entry per parameter.
class KnobCollector {
public:
    void add(std::string_view name, double value) {
        // Set before any check, so found() is true after any setting, even one whose name maps to
        // nothing.
        found_ = true;
        if (name.size() > kLongestKnobName) return;
        // Lower-casing makes matching case-blind; the stored name is target->name, not the file's
        // spelling.
        const KnobTarget* target = knobTarget(lower(name));
        if (target == nullptr) return;
        for (AblKnob& k : knobs_) {
            // Stored names always came from a target, so this lookup finds one. Matching by id
            // lets "tune" followed by "tuning" replace a single entry at the first one's position.
            if (knobTarget(k.name)->id == target->id) {
                k = {target->name, value};
                return;
            }
        }
        knobs_.push_back({target->name, value});
    }
    bool found() const { return found_; }
    const std::vector<AblKnob>& knobs() const { return knobs_; }

private:
    bool found_ = false;
    std::vector<AblKnob> knobs_;
};

// C-3 is key 36, A#2 key 34; -1 for a name that breaks the rules.
std::int32_t noteKey(std::string_view name) {
    static constexpr int kSemitones[7] = {9, 11, 0, 2, 4, 5, 7}; // a..g
    if (name.size() < 3) return -1;
    char letter = name[0];
    if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
    if (letter < 'a' || letter > 'g') return -1;
    if (name[1] != '-' && name[1] != '#') return -1;
    long octave = 0;
    // The octave must run from -1 to 9; readInteger takes only the leading integer, so characters
    // after it are ignored.
    if (!readInteger(name.substr(2), octave) || octave < -1 || octave > 9) return -1;
    // For example, "A#2" gives semitone 9 plus 24 plus 1 = 34, and "c-3" gives 36 because the
    // letter was lower-cased.
    return static_cast<std::int32_t>(kSemitones[letter - 'a'] + 12 * octave +
                                     (name[1] == '#' ? 1 : 0));
}

struct AblRead {
    std::vector<RawPattern> patterns;
    KnobCollector knobs;

    void newPattern() {
        // Holds at most kMaxPatternsRead patterns; once that is reached, later separators add
        // nothing, and the last pattern collects the steps of all later ones.
        if (patterns.size() < kMaxPatternsRead) patterns.emplace_back();
    }
    void addStep(const RawStep& step) {
        // Steps before any separator start the first pattern, and steps past kStepCount in a
        // pattern are dropped.
        if (patterns.empty()) patterns.emplace_back();
        if (patterns.back().size() < static_cast<std::size_t>(kStepCount))
            patterns.back().push_back(step);
    }
};

void readCommentKnobs(std::string_view line, KnobCollector& knobs) {
    Tokens tokens(line);
    std::string_view prev;
    std::string_view token;
    if (!tokens.next(prev)) return;
    while (tokens.next(token)) {
        double value = 0;
        // A name token ends in a colon with at least one character before it, so "; Cutoff: 0.5"
        // adds Cutoff at 0.5, while a lone ":" adds nothing.
        if (prev.size() >= 2 && prev.back() == ':' && readNumber(token, value))
            knobs.add(prev.substr(0, prev.size() - 1), value);
        prev = token;
    }
}

void readStepLine(std::string_view line, AblRead& read) {
    std::array<std::string_view, 7> t;
    std::size_t count = 0;
    Tokens tokens(line);
    while (count < t.size() && tokens.next(t[count]))
        ++count;
    RawStep step;
    if (count == 4) {
        step.note = noteKey(t[0]);
        step.slide = !isZero(t[2]);
        step.accent = !isZero(t[3]);
        // A zero GATE turns the step into a rest (note -1) while slide and accent keep their
        // values; a bad note name also gives -1.
        if (isZero(t[1])) step.note = -1;
    } else if (count == 6) {
        long pitch = 0;
        // A six-token line whose PITCH does not start with an integer adds no step.
        if (!readInteger(t[0], pitch)) return;
        const long limit = static_cast<long>(kMaxPitch);
        // Clamping keeps the sum below within int32 even when strtol saturated on a huge pitch.
        const long clamped = std::clamp(pitch, -limit, limit);
        // UP (t[2]) raises an octave and DOWN (t[1]) lowers one, so "5 0 1 0 1 1" gives 5+36+12 =
        // 53, with accent.
        step.note = static_cast<std::int32_t>(clamped + kBaseKey + (isZero(t[2]) ? 0 : 12) -
                                              (isZero(t[1]) ? 0 : 12));
        step.slide = !isZero(t[3]);
        step.accent = !isZero(t[4]);
        if (isZero(t[5])) step.note = -1;
    } else {
        // Lines with any other token count, including more than six, add no step.
        return;
    }
    read.addStep(step);
}

void readText(std::string_view text, AblRead& read) {
    forEachLine(text, [&](std::string_view line) {
        // Trailing spaces and carriage returns are cut, so a CRLF file reads like an LF one and a
        // line of only those counts as empty; tabs are kept.
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
            line.remove_suffix(1);
        if (line.empty()) return;
        // Lines starting with ';' are comments: one mentioning "Meta tag" starts a new pattern,
        // and any other may hold knob settings. Every other line is tried as a step.
        if (line.front() != ';') {
            readStepLine(line, read);
        } else if (line.find("Meta tag") != std::string_view::npos) {
            read.newPattern();
        } else {
            readCommentKnobs(line, read.knobs);
        }
    });
}

enum StepProperty { kPitch, kDown, kUp, kSlide, kAccent, kGate, kStepPropertyCount };

constexpr const char* kStepPropertyNames[kStepPropertyCount] = {"dpitch", "ddown",   "dup",
                                                                "dslide", "daccent", "dgate"};

// The kind of step property a lower-case name stands for and its step, or -1.
int stepProperty(std::string_view name, int& step) {
    // For example, "dpitch7" gives kPitch and step 7 when 7 is below kStepCount; "dpitch" alone or
    // "dpitch7a" gives -1.
    for (int kind = 0; kind < kStepPropertyCount; ++kind) {
        const std::string_view prefix = kStepPropertyNames[kind];
        if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) continue;
        int number = 0;
        for (const char c : name.substr(prefix.size())) {
            if (c < '0' || c > '9') return -1;
            // The cap keeps a long digit run from overflowing int.
            number = std::min(number * 10 + (c - '0'), 1000);
        }
        if (number >= kStepCount) return -1;
        step = number;
        return kind;
    }
    return -1;
}

struct XmlSteps {
    // Zero-initialised, so an unset UP, DOWN, SLIDE or ACCENT reads as off and an unset PITCH as
    // 0. The present table matters only for GATE, where an unset value means the step is played.
    std::array<std::array<double, kStepCount>, kStepPropertyCount> value{};
    std::array<std::array<bool, kStepCount>, kStepPropertyCount> present{};
    std::int32_t length = 0;
    // The largest step index any step property named, or -1 when none was seen; it sets the length
    // when dpatternlength is missing or below 1.
    std::int32_t highest = -1;
};

std::int32_t patternLengthOf(double number) {
    // Adding 0.5 and truncating rounds positive values to nearest, so 16.4 gives 16. Clamping
    // before the cast keeps it in range, so -3 gives -1, which counts as no length.
    const double v = number + 0.5;
    if (std::isnan(v)) return 0;
    return static_cast<std::int32_t>(std::clamp(v, -1.0, 1e6));
}

bool readXml(std::string_view text, AblRead& read, std::string& error) {
    static constexpr std::string_view kProperty = "property=\"";
    XmlSteps xml;
    std::size_t pos = 0;
    while (true) {
        // Each pass finds property="NAME" and takes the text between the next '>' and '<' as its
        // value; tag names and nesting are not looked at, and any missing delimiter ends the scan.
        const std::size_t at = text.find(kProperty, pos);
        if (at == std::string_view::npos) break;
        const std::size_t nameStart = at + kProperty.size();
        const std::size_t quote = text.find('"', nameStart);
        if (quote == std::string_view::npos) break;
        const std::size_t open = text.find('>', quote + 1);
        if (open == std::string_view::npos) break;
        const std::size_t close = text.find('<', open + 1);
        if (close == std::string_view::npos) break;
        pos = close;

        double number = 0;
        // A value that does not begin with a number is skipped, whatever its name.
        if (!readNumber(text.substr(open + 1, close - open - 1), number)) continue;
        const std::string name = lower(text.substr(nameStart, quote - nameStart));
        int step = 0;
        const int kind = stepProperty(name, step);
        if (kind >= 0) {
            xml.value[kind][step] = number;
            xml.present[kind][step] = true;
            xml.highest = std::max(xml.highest, step);
        } else if (name == "dpatternlength") {
            xml.length = patternLengthOf(number);
        } else {
            // Every other property is offered as a knob setting; KnobCollector keeps only names
            // that have targets.
            read.knobs.add(name, number);
        }
    }

    std::int32_t length = 0;
    // For example, dpatternlength 8 with properties up to step 15 gives 8 steps, and no length
    // with highest step 11 gives 12; lengths above kStepCount are cut to it.
    if (xml.length >= 1) {
        length = std::min<std::int32_t>(xml.length, kStepCount);
    } else if (xml.highest >= 0) {
        length = xml.highest + 1;
    } else {
        error = "That XML patch has no pattern in it.";
        return false;
    }
    read.newPattern();
    for (std::int32_t i = 0; i < length; ++i) {
        RawStep step;
        // Only a GATE that is present and zero makes a rest; a step no property mentioned plays
        // key 36.
        if (xml.present[kGate][i] && xml.value[kGate][i] == 0) {
            step.note = -1;
        } else {
            const double pitch = xml.value[kPitch][i];
            const double p = std::isnan(pitch) ? 0 : std::clamp(pitch, -kMaxPitch, kMaxPitch);
            // For example, pitch 2.6 with UP set gives round(2.6) = 3, plus 36, plus 12 = 51.
            step.note = static_cast<std::int32_t>(std::round(p)) + kBaseKey +
                        (xml.value[kUp][i] != 0 ? 12 : 0) - (xml.value[kDown][i] != 0 ? 12 : 0);
        }
        step.slide = xml.value[kSlide][i] != 0;
        step.accent = xml.value[kAccent][i] != 0;
        read.addStep(step);
    }
    return true;
}

} // namespace

bool parseAblPattern(const char* data, std::size_t size, const std::string& name, AblImport& out,
                     std::string& error) {
    // Cleared first, so nothing from an earlier import survives a failure below.
    out = AblImport{};
    if (data == nullptr) {
        error = "Empty file.";
        return false;
    }
    const std::string_view text(data, size);
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    AblRead read;
    // The form is chosen by the first non-white character: '<' means XML, and anything else, empty
    // text included, goes to the text reader.
    if (first != std::string_view::npos && text[first] == '<') {
        if (!readXml(text, read, error)) return false;
    } else {
        readText(text, read);
    }
    if (!buildImport(read.patterns, name, out, error)) return false;
    // The description and knob values are written only once buildImport has succeeded.
    out.preset.description = kAblDescription;
    mapKnobs(read.knobs.knobs(), out.preset);
    return true;
}

bool applyAblParams(const char* data, std::size_t size, AblImport& out) {
    if (data == nullptr) return false;
    KnobCollector knobs;
    forEachLine(std::string_view(data, size), [&](std::string_view line) {
        // On each line, the first quoted string is the name, and the number after the first '='
        // that follows its closing quote is the value, so "Cutoff" = 0.42 adds Cutoff at 0.42.
        // Lines missing any part are skipped.
        const std::size_t open = line.find('"');
        if (open == std::string_view::npos) return;
        const std::size_t close = line.find('"', open + 1);
        if (close == std::string_view::npos) return;
        const std::size_t equals = line.find('=', close);
        if (equals == std::string_view::npos) return;
        double value = 0;
        if (readNumber(line.substr(equals + 1), value))
            knobs.add(line.substr(open + 1, close - open - 1), value);
    });
    // True when any pair was found, even if no name mapped. out is not reset, so these settings
    // land on top of what it already holds.
    if (!knobs.found()) return false;
    mapKnobs(knobs.knobs(), out.preset);
    return true;
}

std::string ablPresetText(const AblImport& import) {
    return formatPreset(import.preset, &import.data);
}

void mapKnobs(const std::vector<AblKnob>& knobs, plugincore::PresetData& preset) {
    for (const AblKnob& knob : knobs) {
        const KnobTarget* target = knobTarget(knob.name);
        // Names with no target are skipped; for a repeated parameter, the later knob writes last.
        if (target == nullptr) continue;
        if (target->mapping == KnobMapping::Volume)
            setPresetValue(preset, target->id, volumeDb(knob.value));
        else
            mapNormalized(preset, target->id, knob.value);
    }
}

void mapNormalized(plugincore::PresetData& preset, std::uint32_t id, double x) {
    const plugincore::ParamDesc* desc = paramById(id);
    if (desc == nullptr) return;
    x = std::isnan(x) ? 0 : std::clamp(x, 0.0, 1.0);
    // For example, a plain range 20..20000 with x 0.5 gives 10010, and an integer range 0..3 with
    // x 0.5 gives 1.5, rounded half up to 2.
    const double span = desc->minValue + x * (desc->maxValue - desc->minValue);
    switch (desc->kind) {
    case plugincore::ParamKind::Plain:
        setPresetValue(preset, id, span);
        break;
    case plugincore::ParamKind::Integer:
    case plugincore::ParamKind::Enum:
        setPresetValue(preset, id, plugincore::roundHalfUp(span));
        break;
    case plugincore::ParamKind::Percent:
    case plugincore::ParamKind::Log:
        // Percent and log parameters store the position itself rather than a value on the range.
        setPresetValue(preset, id, x);
        break;
    }
}

} // namespace mirzobaltek
