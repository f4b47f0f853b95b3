#pragma once

// The pattern bank's shape, the default pattern and the helpers that edit whole patterns.

#include <array>
#include <cstdint>
#include <span>

#include "pattern/core/step.h"

namespace mirzobaltek {

inline constexpr int kPatternCount = 64;
inline constexpr int kStepCount = 128;
inline constexpr int kBankSize = kPatternCount * kStepCount;

// A rest with no octave mark and no flags.
inline constexpr std::uint16_t kEmptyStep = 0x0010;

// Pitch range of a valid step: note + 12 * octave.
inline constexpr int kLowestPitch = -24;
inline constexpr int kHighestPitch = 35;

// The step record, its packing and the tie test are the framework's.
using plugincore::Step;
using plugincore::stepsTied;

// One pattern's 128 packed steps; the bank is kPatternCount of them, pattern-major.
using PatternSteps = std::array<std::uint16_t, kStepCount>;
using PatternBank = std::array<std::uint16_t, kBankSize>;

inline constexpr int kDefaultPatternLength = 16;
// The first 16 steps of the default pattern.
extern const std::array<Step, kDefaultPatternLength> kDefaultPatternSteps;

// Every step empty, then kDefaultPatternSteps packed into steps 0..15.
void defaultPattern(std::span<std::uint16_t, kStepCount> out);
void clearPattern(std::span<std::uint16_t, kStepCount> out);
// True when every step is a rest without flags, double bit or upward mark.
bool patternEmpty(std::span<const std::uint16_t, kStepCount> steps);

// Pattern 0 holds the default pattern, 1..63 are cleared: the bank of a new instance.
void defaultBank(PatternBank& bank);
// Pattern p's steps inside a bank; p must be 0..kPatternCount - 1.
std::span<std::uint16_t, kStepCount> bankPattern(PatternBank& bank, int p);
std::span<const std::uint16_t, kStepCount> bankPattern(const PatternBank& bank, int p);

// Moves from pattern `current` by `delta` within 0..count - 1 without wrapping. count is clamped
// to 1..kPatternCount; a negative current means "none selected" and starts from 0.
int steppedPattern(int current, int delta, int count);

// What a pattern looked like before it was transposed, so that moving it back restores notes
// that were pinned at the top or bottom of the range. One per pattern, never saved.
struct TransposeMemory {
    bool valid = false;
    std::int32_t offset = 0;                     // total semitones applied since the base
    std::array<std::int8_t, kStepCount> base{};  // pitch at capture, -128 for a rest
    std::array<std::uint8_t, kStepCount> last{}; // pitch last written as a byte, 128 for a rest
};

// Transposes every note by `semitones`, clamping at kLowestPitch..kHighestPitch. The memory is
// re-captured from the current content whenever the pattern no longer holds what the previous
// transposition wrote; rests are never filled.
void transposePattern(std::span<std::uint16_t, kStepCount> steps, int semitones,
                      TransposeMemory& memory);

// The step count parameter's real value as a count of steps: truncated, clamped to
// 1..kStepCount (NaN gives 1).
int stepCountFromValue(double value);

} // namespace mirzobaltek
