#pragma once

// The pattern section of a preset text: one `key = cells` line per pattern and step field, plus
// each pattern's chain settings, in the same line syntax as the rest of the preset. Nothing in
// the section is ever an error: unknown keys and odd cells are ignored or clamped.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "params/param_choices.h"
#include "pattern/steps.h"

namespace mirzobaltek {

// A bank and its chain settings on the way between the instance and a preset text or an import.
// A fresh record is what a reader starts from: nothing read, every chain at Stay and one repeat.
struct PatternData {
    bool hasSteps = false; // a pattern line was read (or the writer filled the bank)
    PatternBank bank{};    // pattern-major, as in the instance's bank
    bool hasChain = false; // a chain or repeat line was read (or the writer filled them)
    std::array<std::int32_t, kPatternCount> chainMode{}; // a ChainMode, as its label index
    std::array<std::int32_t, kPatternCount> chainRepeat = [] {
        std::array<std::int32_t, kPatternCount> r{};
        r.fill(1);
        return r;
    }(); // kMinChainRepeat..kMaxChainRepeat
};

struct PatternField {
    const char* name; // the key suffix, e.g. "accent" in seq12_accent
    int which;        // 0 pitch, 1 octave, 2 slide, 3 accent, 4 vibrato
};

inline constexpr int kFieldCount = 5;
extern const PatternField kFields[kFieldCount];
extern const char* const kNoteNames[12];

// The section that follows a preset's parameter groups: pattern 1 always, other patterns only
// when they hold a note or a chain setting, each no longer than its last non-empty step (at
// least 16 cells).
std::string formatPattern(const PatternData& data);

// Applies one line. False when key is not a pattern key (it then belongs to someone else). The
// first accepted line clears the whole record, so a section replaces the bank rather than
// merging into it.
bool parsePatternLine(std::string_view key, std::string_view value, PatternData& data);

// Applies every pattern line of a whole preset text and ignores everything else.
void scanPatternLines(const char* text, std::size_t length, PatternData& data);

} // namespace mirzobaltek
