/*
 * Parses the render tool's arguments into RenderOptions. parseArgs splits each argument into a
 * name and a value, checks against kOptions whether it needs one, and hands it to applyOption,
 * which validates and stores it with the number and key readers below. The --bits text is held
 * back until every argument is read, so it may come before or after --out, and only then is the
 * output format chosen from both.
 */
#include "options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace mirzobaltek::render {
namespace {

std::string trimmed(const std::string& s) {
    size_t b = 0;
    size_t e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

// A whole, finite number and nothing else; strtod alone would accept "12abc" and "nan".
bool readNumber(const std::string& text, double& out) {
    // Trimmed first because strtod skips leading blanks itself but stops before trailing ones,
    // which would fail the end check below.
    const std::string t = trimmed(text);
    if (t.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    if (end != t.c_str() + t.size() || errno == ERANGE || !std::isfinite(v)) return false;
    out = v;
    return true;
}

bool readIn(const std::string& text, double lo, double hi, double& out) {
    double v = 0.0;
    if (!readNumber(text, v) || v < lo || v > hi) return false;
    out = v;
    return true;
}

// The bounds every caller passes lie within uint32_t, so the cast after the whole-number check
// keeps the value: "512.0" passes as 512 and "512.5" fails.
bool readWhole(const std::string& text, double lo, double hi, uint32_t& out) {
    double v = 0.0;
    if (!readIn(text, lo, hi, v) || v != std::floor(v)) return false;
    out = static_cast<uint32_t>(v);
    return true;
}

// "C2" is 36, so C-1 is 0 and middle C (C4) is 60.
bool readKey(const std::string& text, int& key) {
    const std::string t = trimmed(text);
    double number = 0.0;
    if (readNumber(t, number)) {
        if (number != std::floor(number) || number < 0 || number > 127) return false;
        key = static_cast<int>(number);
        return true;
    }
    static const int kSemitones[7] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    if (t.empty()) return false;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(t[0])));
    if (letter < 'A' || letter > 'G') return false;
    // The table is indexed from A, so kSemitones[letter - 'A'] gives C as 0 and B as 11 within an
    // octave.
    int semitone = kSemitones[letter - 'A'];
    size_t pos = 1;
    // Only '#' and a lowercase 'b' after the letter alter it; the letter itself was upper-cased,
    // so "bb1" is B flat in octave 1.
    if (pos < t.size() && (t[pos] == '#' || t[pos] == 'b')) {
        semitone += t[pos] == '#' ? 1 : -1;
        ++pos;
    }
    double octave = 0.0;
    if (!readNumber(t.substr(pos), octave) || octave != std::floor(octave) || octave < -1 ||
        octave > 9)
        return false;
    // Octave -1 starts at key 0: "C2" gives 12 * 3 + 0 = 36 and "F#1" gives 12 * 2 + 6 = 30. A
    // sharp or flat at either end can leave the range, as "Cb-1" gives -1, hence the check below.
    const int k = 12 * (static_cast<int>(octave) + 1) + semitone;
    if (k < 0 || k > 127) return false;
    key = k;
    return true;
}

// Always gives at least one part: "" gives one empty part, and "a,,b" gives a, an empty part and
// b.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = s.find(sep, start);
        parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

bool parseNote(const std::string& entry, NoteSpec& note, std::string& error) {
    const std::vector<std::string> f = split(entry, ':');
    if (f.size() < 3 || f.size() > 4) {
        error = "bad note '" + entry + "': expected key:start:length[:velocity]";
        return false;
    }
    if (!readKey(f[0], note.key)) {
        error = "bad note '" + entry + "': the key must be 0..127 or a name such as C2 or F#1";
        return false;
    }
    if (!readNumber(f[1], note.startBeats) || note.startBeats < 0) {
        error = "bad note '" + entry + "': the start must be a number of beats, 0 or more";
        return false;
    }
    if (!readNumber(f[2], note.lengthBeats) || note.lengthBeats <= 0) {
        error = "bad note '" + entry + "': the length must be a number of beats above 0";
        return false;
    }
    double velocity = 80.0;
    if (f.size() == 4 && (!readNumber(f[3], velocity) || velocity < 0 || velocity > 127)) {
        error = "bad note '" + entry + "': the velocity must be 0..1 or 0..127";
        return false;
    }
    // Values up to 1 read as a fraction and larger ones as MIDI velocity, so 1 means full
    // velocity, 100 becomes about 0.79 and the default 80 becomes about 0.63.
    note.velocity = velocity > 1.0 ? velocity / 127.0 : velocity;
    return true;
}

struct OptionValue {
    const char* name;
    bool takesValue;
};

constexpr OptionValue kOptions[] = {
    {"--help", false},  {"-h", false},      {"--list-params", false}, {"--list-presets", false},
    {"--module", true}, {"--out", true},    {"--bits", true},         {"--rate", true},
    {"--block", true},  {"--tempo", true},  {"--bars", true},         {"--mode", true},
    {"--notes", true},  {"--midi", true},   {"--notes-out", true},    {"--tail", true},
    {"--set", true},    {"--preset", true},
};

// bits is only collected here, not checked, because checking it needs the output path, which may
// come later on the command line.
bool applyOption(const std::string& name, const std::string& value, RenderOptions& opts,
                 std::string& bits, std::string& error) {
    const auto bad = [&](const char* what) {
        error = "bad value '" + value + "' for " + name + ": " + what;
        return false;
    };
    if (name == "--help" || name == "-h") {
        opts.help = true;
    } else if (name == "--list-params") {
        opts.listParams = true;
    } else if (name == "--list-presets") {
        opts.listPresets = true;
    } else if (name == "--module" || name == "--out" || name == "--midi" || name == "--notes-out") {
        if (value.empty()) return bad("expected a path");
        // --midi only records the path; the file is not read here, but its notes count as given
        // notes when resolveSettings decides on MIDI mode.
        const bool midi = name == "--midi";
        (name == "--module" ? opts.modulePath
         : name == "--out"  ? opts.outPath
         : midi             ? opts.midiPath
                            : opts.notesOutPath) = value;
        if (midi) opts.notesGiven = true;
    } else if (name == "--preset") {
        if (trimmed(value).empty()) return bad("expected a preset's key, name or file");
        opts.preset = value;
    } else if (name == "--bits") {
        bits = value;
    } else if (name == "--rate") {
        uint32_t rate = 0;
        if (!readWhole(value, 1000, 1536000, rate)) return bad("expected Hz from 1000 to 1536000");
        opts.sampleRate = rate;
    } else if (name == "--block") {
        if (!readWhole(value, 1, 65536, opts.blockSize)) return bad("expected 1 to 65536 frames");
    } else if (name == "--tempo") {
        if (!readIn(value, kMinTempo, kMaxTempo, opts.tempo)) return bad("expected 20 to 999 BPM");
        opts.tempoGiven = true;
    } else if (name == "--bars") {
        if (!readWhole(value, 0, 100000, opts.bars)) return bad("expected 0 to 100000 bars");
        opts.barsGiven = true;
    } else if (name == "--tail") {
        // Any value other than "auto" must be seconds and sets tailAuto back to false, so a later
        // --tail overrides an earlier one.
        opts.tailAuto = trimmed(value) == "auto";
        if (!opts.tailAuto && !readIn(value, 0, 3600, opts.tailSeconds))
            return bad("expected auto or 0 to 3600 seconds");
    } else if (name == "--mode") {
        // --mode goes into settings under the key mode, so it keeps its place in command-line
        // order among the --set changes.
        opts.settings.push_back({"mode", value});
        opts.modeGiven = true;
    } else if (name == "--set") {
        const size_t eq = value.find('=');
        if (eq == std::string::npos || eq == 0) {
            error = "bad --set '" + value + "': expected key=value";
            return false;
        }
        // Only the key is trimmed; the text after the first '=' is kept whole, so a value may
        // itself hold '='.
        ParamSetting s{trimmed(value.substr(0, eq)), value.substr(eq + 1)};
        if (s.key == "mode") opts.modeGiven = true;
        opts.settings.push_back(std::move(s));
    } else if (name == "--notes") {
        if (!parseNotes(value, opts.notes, error)) return false;
        opts.notesGiven = true;
    }
    return true;
}

} // namespace

bool parseNotes(const std::string& text, std::vector<NoteSpec>& notes, std::string& error) {
    std::vector<NoteSpec> parsed;
    for (const std::string& entry : split(text, ',')) {
        // Blank entries, such as after a trailing comma, are skipped; only a list with no notes at
        // all is an error.
        if (trimmed(entry).empty()) continue;
        NoteSpec note;
        if (!parseNote(trimmed(entry), note, error)) return false;
        parsed.push_back(note);
    }
    if (parsed.empty()) {
        error = "--notes has no notes in it";
        return false;
    }
    // Notes are appended only once every entry has parsed, so a failure leaves notes as it was.
    notes.insert(notes.end(), parsed.begin(), parsed.end());
    return true;
}

bool parseArgs(int argc, const char* const* argv, RenderOptions& opts, std::string& error) {
    std::string bits;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i] ? argv[i] : "";
        std::string name = arg;
        std::string value;
        bool inlineValue = false;
        // Only long options take a value after '='; "-h=1" is looked up whole and reported as
        // unknown.
        if (arg.rfind("--", 0) == 0) {
            const size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                name = arg.substr(0, eq);
                value = arg.substr(eq + 1);
                inlineValue = true;
            }
        }
        const OptionValue* known = nullptr;
        for (const OptionValue& o : kOptions)
            if (name == o.name) known = &o;
        if (!known) {
            error = "unknown option '" + arg + "' (see --help)";
            return false;
        }
        // A value that is not inline is the next argument whatever it looks like, so "--out
        // --bits" takes "--bits" as the path.
        if (known->takesValue && !inlineValue) {
            if (i + 1 >= argc || !argv[i + 1]) {
                error = "option '" + name + "' needs a value";
                return false;
            }
            value = argv[++i];
        } else if (!known->takesValue && inlineValue) {
            error = "option '" + name + "' takes no value";
            return false;
        }
        if (!applyOption(name, value, opts, bits, error)) return false;
        // --help ends parsing at once, so later arguments are neither checked nor applied.
        if (opts.help) return true;
    }
    // Listing needs no output file, so neither the path nor --bits is checked then.
    if (opts.listParams || opts.listPresets) return true;
    if (opts.outPath.empty()) {
        error = "no output file: give --out FILE.wav (see --help)";
        return false;
    }
    return outputFormatFor(opts.outPath, bits, opts.outFormat, error);
}

} // namespace mirzobaltek::render
