/*
 * Writes and reads the pattern section of a preset text. formatPattern walks the bank pattern by
 * pattern and prints one aligned key line per step field, plus chain lines. scanPatternLines cuts
 * a text into trimmed key=value lines, and parsePatternLine sends each pattern key to the cell,
 * chain or repeat handler. The first accepted line resets the whole PatternData. Cells are
 * whitespace-separated tokens, and step i takes the i-th token. A token that cannot be read
 * becomes a rest or no octave shift, or it sets the flag; it never fails the line.
 */
#include "pattern/pattern.h"

#include <algorithm>

#include "params/param_table.h"

namespace mirzobaltek {

// This order is the order formatPattern writes the field lines in. Each entry's which selects the
// branch in cellText and applyCells.
const PatternField kFields[kFieldCount] = {
    {"pitch", 0}, {"octave", 1}, {"slide", 2}, {"accent", 3}, {"vibrato", 4},
};

// Indexed by a step's note 0..11, counting semitones from C.
const char* const kNoteNames[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                    "F#", "G",  "G#", "A",  "A#", "B"};

namespace {

// Keys are padded to this width so the '=' signs line up. For example, "seq_pitch" (9 characters)
// gets four spaces, while "seq64_vibrato" (13) is left as is.
constexpr std::size_t kKeyWidth = 13;
// Every written field line has at least 16 cells, even when the pattern's notes end earlier.
constexpr std::size_t kMinCells = 16;
constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";
constexpr std::string_view kChainField = "chain";
constexpr std::string_view kRepeatField = "repeat";

// The octave-direction bit marks "no shift"; a step is empty when nothing else is set.
bool stepEmpty(std::uint16_t v) {
    // The mask clears only the bit that kEmptyStep sets, so both kEmptyStep and an all-zero word
    // count as empty.
    return (v & 0xFFEF) == 0;
}

// Returns an empty view for an empty or all-whitespace input; otherwise returns the span from the
// first to the last non-space character.
std::string_view trimmedSpace(std::string_view s) {
    const std::size_t first = s.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(kWhiteSpace) - first + 1);
}

std::string keyFor(int pattern, std::string_view field) {
    // Pattern 0's keys carry no number ("seq_pitch"), and pattern p > 0 is written 1-based, so p =
    // 11 gives "seq12_". splitKey accepts both forms.
    std::string key = pattern == 0 ? "seq_" : "seq" + std::to_string(pattern + 1) + "_";
    key += field;
    if (key.size() < kKeyWidth) key.resize(kKeyWidth, ' ');
    return key;
}

// Gives the text of one cell for field which. formatPattern pads it to three characters.
const char* cellText(int which, const Step& s) {
    static const char* const kOctaveCells[5] = {"--", "-", ".", "+", "++"};
    switch (which) {
    case 0:
        // Notes 12..14 only come from hand-made words; they read back as rests.
        return (s.note >= 0 && s.note < 12) ? kNoteNames[s.note] : ".";
    case 1:
        // Octaves outside -2..2 are clamped so the index stays 0..4, and octave 0 shows as ".".
        return kOctaveCells[std::clamp(s.octave, -2, 2) + 2];
    case 2:
        return s.slide ? "x" : ".";
    case 3:
        return s.accent ? "x" : ".";
    default:
        return s.vibrato ? "x" : ".";
    }
}

// Gives the chain mode's label, with the index clamped to the parameter's label range. Returns an
// empty string when the parameter, its labels or that label are missing.
const char* chainLabel(std::int32_t mode) {
    const plugincore::ParamDesc* desc = paramById(kParamChainMode);
    if (desc == nullptr || desc->labels == nullptr || desc->labelCount == 0) return "";
    const std::int32_t last = static_cast<std::int32_t>(desc->labelCount) - 1;
    const char* label = desc->labels[std::clamp(mode, 0, last)];
    return label != nullptr ? label : "";
}

// Folds only ASCII letters and compares other bytes as they are. Chain labels therefore match in
// any letter case.
bool asciiEqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

int pitchOfToken(std::string_view t) {
    // Semitones above C for the letters A to G, so "a" gives 9 and "F#" gives 5 + 1 = 6.
    static constexpr int kLetterNotes[7] = {9, 11, 0, 2, 4, 5, 7}; // A..G
    auto letter = [](char c) {
        if (c >= 'a' && c <= 'g') return kLetterNotes[c - 'a'];
        if (c >= 'A' && c <= 'G') return kLetterNotes[c - 'A'];
        return -1;
    };
    // A token must be one letter, or a letter followed by '#'. Anything else, including "." and
    // flats, gives -1, which is a rest.
    if (t.size() == 1) return letter(t[0]);
    if (t.size() == 2 && t[1] == '#') {
        const int n = letter(t[0]);
        // E# and B# are not note names here.
        if (n >= 0 && n != 4 && n != 11) return n + 1;
    }
    return -1;
}

// Accepts both the written marks and signed digits. Any other token, including "." and "0", means
// no shift.
int octaveOfToken(std::string_view t) {
    if (t == "--" || t == "-2") return -2;
    if (t == "-1" || t == "-") return -1;
    if (t == "+1" || t == "+" || t == "1") return 1;
    if (t == "++" || t == "+2" || t == "2") return 2;
    return 0;
}

// Only these four tokens clear a flag, so "x", "1" or any other word sets it.
bool flagOfToken(std::string_view t) {
    return !(t == "-" || t == "." || t == "0" || t == "_");
}

// Reads tokens into steps 0..127 in order, changing one field of each step and keeping the rest of
// its word. Tokens past the 128th are ignored. Steps after the last token keep their current word,
// which is kEmptyStep right after parsePatternLine's reset.
void applyCells(int which, std::string_view value, std::span<std::uint16_t, kStepCount> steps) {
    std::size_t pos = 0;
    for (int i = 0; i < kStepCount; ++i) {
        const std::size_t start = value.find_first_not_of(kWhiteSpace, pos);
        if (start == std::string_view::npos) return;
        std::size_t end = value.find_first_of(kWhiteSpace, start);
        if (end == std::string_view::npos) end = value.size();
        const std::string_view token = value.substr(start, end - start);
        pos = end;
        std::uint16_t& word = steps[static_cast<std::size_t>(i)];
        Step s = Step::unpack(word);
        switch (which) {
        case 0:
            s.note = pitchOfToken(token);
            break;
        case 1:
            s.octave = octaveOfToken(token);
            break;
        case 2:
            s.slide = flagOfToken(token);
            break;
        case 3:
            s.accent = flagOfToken(token);
            break;
        default:
            s.vibrato = flagOfToken(token);
            break;
        }
        word = s.pack();
    }
}

// Leading decimal integer, saturating; no digits reads as 0.
long long leadingInteger(std::string_view v) {
    std::size_t i = v.find_first_not_of(kWhiteSpace);
    if (i == std::string_view::npos) return 0;
    bool negative = false;
    // A sign is taken only directly before the digits, so "-" alone gives 0.
    if (v[i] == '+' || v[i] == '-') negative = v[i++] == '-';
    long long n = 0;
    // Each digit caps the value at one billion, so "99999999999" reads as 1000000000 instead of
    // overflowing. The repeat handler then clamps it further.
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i)
        n = std::min<long long>(n * 10 + (v[i] - '0'), 1'000'000'000);
    return negative ? -n : n;
}

// The pattern a key addresses and the field after its prefix, or false for a foreign key.
bool splitKey(std::string_view key, int& pattern, std::string_view& field) {
    // The key must be "seq", an optional number and then '_'. Numbers 1..64 map to patterns 0..63,
    // and "seq_", "seq0_" and "seq1_" all address pattern 0.
    if (key.size() <= 3 || !key.starts_with("seq")) return false;
    std::size_t i = 3;
    int n = 0;
    while (i < key.size() && key[i] >= '0' && key[i] <= '9') {
        n = n * 10 + (key[i] - '0');
        // Rejecting 65 or more inside the loop also stops a long digit run from overflowing n.
        if (n >= kPatternCount + 1) return false;
        ++i;
    }
    if (i >= key.size() || key[i] != '_') return false;
    pattern = n == 0 ? 0 : n - 1;
    field = key.substr(i + 1);
    return true;
}

// Returns -1 for chain, repeat and any unknown field.
int fieldWhich(std::string_view field) {
    for (const PatternField& f : kFields)
        if (field == f.name) return f.which;
    return -1;
}

} // namespace

// The "# Sequence" and "# Pattern n" headings are comment lines that scanPatternLines skips.
std::string formatPattern(const PatternData& data) {
    std::string out = "\n# Sequence\n";
    for (int p = 0; p < kPatternCount; ++p) {
        const auto steps = bankPattern(data.bank, p);
        int last = -1;
        for (int s = 0; s < kStepCount; ++s)
            if (!stepEmpty(steps[static_cast<std::size_t>(s)])) last = s;
        // A chain setting counts only when it differs from a fresh record's mode 0 and one repeat.
        const bool chainsSet = data.chainMode[static_cast<std::size_t>(p)] != 0 ||
                               data.chainRepeat[static_cast<std::size_t>(p)] != 1;
        // Patterns after the first that are empty and have default chains are left out entirely. A
        // reader's reset restores them as empty.
        if (p > 0 && last < 0 && !chainsSet) continue;
        out += "# Pattern " + std::to_string(p + 1) + "\n";

        if (p == 0 || last >= 0) {
            // For example, a last non-empty step at index 20 gives 21 cells. A pattern whose notes
            // end at step 5, or an empty first pattern (last = -1), still gets 16.
            const std::size_t cells = std::max(kMinCells, static_cast<std::size_t>(last + 1));
            for (const PatternField& field : kFields) {
                std::string line = keyFor(p, field.name) + "=";
                for (std::size_t s = 0; s < cells; ++s) {
                    std::string cell = cellText(field.which, Step::unpack(steps[s]));
                    // Each cell is padded to three characters after one space, so the columns of
                    // all five field lines align.
                    cell.resize(3, ' ');
                    line += ' ';
                    line += cell;
                }
                // Drops the padding after the last cell. The '=' in the key part is not a space,
                // so find_last_not_of never returns npos here.
                line.erase(line.find_last_not_of(' ') + 1);
                out += line + "\n";
            }
        }
        if (p == 0 || chainsSet) {
            out += keyFor(p, kChainField) + "= " +
                   chainLabel(data.chainMode[static_cast<std::size_t>(p)]) + "\n";
            out += keyFor(p, kRepeatField) + "= " +
                   std::to_string(data.chainRepeat[static_cast<std::size_t>(p)]) + "\n";
        }
    }
    return out;
}

bool parsePatternLine(std::string_view key, std::string_view value, PatternData& data) {
    int pattern = 0;
    std::string_view field;
    if (!splitKey(key, pattern, field)) return false;
    const int which = fieldWhich(field);
    if (which < 0 && field != kChainField && field != kRepeatField) return false;

    // Chain and repeat lines trigger the reset too. It runs once per record, so later lines of the
    // same read add to earlier ones, and only a record passed in with hasSteps false has its bank
    // replaced.
    if (!data.hasSteps) {
        data.bank.fill(kEmptyStep);
        data.chainMode.fill(0);
        data.chainRepeat.fill(1);
        data.hasSteps = true;
    }
    const auto p = static_cast<std::size_t>(pattern);
    // A value with no digits reads as 0 and is then clamped up to kMinChainRepeat.
    if (field == kRepeatField) {
        data.chainRepeat[p] = static_cast<std::int32_t>(
            std::clamp<long long>(leadingInteger(value), kMinChainRepeat, kMaxChainRepeat));
        data.hasChain = true;
    } else if (field == kChainField) {
        const plugincore::ParamDesc* desc = paramById(kParamChainMode);
        if (desc != nullptr && desc->labels != nullptr) {
            for (std::uint32_t i = 0; i < desc->labelCount; ++i) {
                if (desc->labels[i] != nullptr && asciiEqualNoCase(value, desc->labels[i])) {
                    data.chainMode[p] = static_cast<std::int32_t>(i);
                    break;
                }
            }
        }
        data.hasChain = true;
    } else {
        applyCells(which, value, bankPattern(data.bank, pattern));
    }
    return true;
}

// Does nothing for a null text. Lines are split on '\n' with a trailing '\r' dropped, so both
// line-ending styles read. Key and value are split at the first '=', so a value may itself contain
// '='.
void scanPatternLines(const char* text, std::size_t length, PatternData& data) {
    if (text == nullptr) return;
    const std::string_view all(text, length);
    std::size_t pos = 0;
    while (pos < all.size()) {
        const std::size_t lf = all.find('\n', pos);
        const std::size_t end = lf == std::string_view::npos ? all.size() : lf;
        std::string_view line = all.substr(pos, end - pos);
        // When there is no final newline, end is the text's size and pos moves past it, which ends
        // the loop.
        pos = end + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        line = trimmedSpace(line);
        if (line.empty() || line.front() == '#') continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        parsePatternLine(trimmedSpace(line.substr(0, eq)), trimmedSpace(line.substr(eq + 1)), data);
    }
}

} // namespace mirzobaltek
