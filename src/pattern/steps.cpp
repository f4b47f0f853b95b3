/*
 * Builds the default pattern and the bank helpers, and transposes patterns with a memory. The
 * memory lets notes pinned at either end of the pitch range come back when moved the other way.
 * transposePattern compares each step's pitch byte with what its previous call wrote, and
 * re-captures the base pitches when any differs. Each new pitch is computed from the base plus the
 * running offset, then clamped, so clamping losses do not accumulate over repeated moves.
 */
#include "pattern/steps.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mirzobaltek {

namespace {

constexpr std::int8_t kBaseRest = -128;
// Pitches -24..35 become the bytes 0..35 and 232..255, so 128 never matches a real pitch.
constexpr std::uint8_t kLastRest = 128;

// The byte a step's pitch is remembered as; rests get a value no pitch can take.
std::uint8_t pitchByte(const Step& s) {
    if (s.note < 0) return kLastRest;
    // For example, note 10 with octave 1 gives pitch 22.
    return static_cast<std::uint8_t>(s.note + 12 * s.octave);
}

} // namespace

constinit const std::array<Step, kDefaultPatternLength> kDefaultPatternSteps = {{
    {0, 0, false, true, false},
    {0, 0, true, false, false},
    {0, 1, false, false, false},
    {-1, 0, false, false, false},
    {0, 0, false, false, false},
    {10, 0, false, true, false},
    {0, 0, true, false, false},
    {3, 0, false, false, false},
    {0, 0, false, true, false},
    {-1, 0, false, false, false},
    {0, 1, true, false, true},
    {10, 0, false, false, false},
    {0, 0, false, false, false},
    {7, 0, false, true, false},
    {0, 0, true, false, false},
    {-1, 0, false, false, false},
}};

void clearPattern(std::span<std::uint16_t, kStepCount> out) {
    std::fill(out.begin(), out.end(), kEmptyStep);
}

void defaultPattern(std::span<std::uint16_t, kStepCount> out) {
    // Clearing first leaves steps 16..127 empty.
    clearPattern(out);
    for (int i = 0; i < kDefaultPatternLength; ++i)
        out[static_cast<std::size_t>(i)] = kDefaultPatternSteps[static_cast<std::size_t>(i)].pack();
}

bool patternEmpty(std::span<const std::uint16_t, kStepCount> steps) {
    // Uses the same mask as the step test in the pattern text code, so kEmptyStep words count as
    // empty.
    return std::all_of(steps.begin(), steps.end(),
                       [](std::uint16_t v) { return (v & 0xFFEF) == 0; });
}

std::span<std::uint16_t, kStepCount> bankPattern(PatternBank& bank, int p) {
    // Pattern p starts at word p * 128, so p = 2 starts at word 256. There is no range check.
    return std::span<std::uint16_t, kStepCount>(bank.data() + p * kStepCount, kStepCount);
}

std::span<const std::uint16_t, kStepCount> bankPattern(const PatternBank& bank, int p) {
    return std::span<const std::uint16_t, kStepCount>(bank.data() + p * kStepCount, kStepCount);
}

void defaultBank(PatternBank& bank) {
    defaultPattern(bankPattern(bank, 0));
    for (int p = 1; p < kPatternCount; ++p)
        clearPattern(bankPattern(bank, p));
}

// Examples: current 5, delta -10, count 8 gives -5, clamped to 0. Current 10 with count 8 starts
// from 7, and delta +1 then clamps back to 7. Current -1 with delta 3 gives 3.
int steppedPattern(int current, int delta, int count) {
    count = std::clamp(count, 1, kPatternCount);
    // 64-bit so that extreme deltas clamp instead of overflowing.
    const std::int64_t d = delta;
    std::int64_t r;
    if (current < 0)
        r = d;
    else if (current < count)
        r = current + d;
    else
        r = count - 1 + d;
    return static_cast<int>(std::clamp<std::int64_t>(r, 0, count - 1));
}

void transposePattern(std::span<std::uint16_t, kStepCount> steps, int semitones,
                      TransposeMemory& memory) {
    std::array<Step, kStepCount> unpacked;
    for (int i = 0; i < kStepCount; ++i)
        unpacked[static_cast<std::size_t>(i)] = Step::unpack(steps[static_cast<std::size_t>(i)]);

    // The memory is stale when it was never captured, or when any step's pitch differs from what
    // the last call wrote, for example after an edit or a preset load.
    bool stale = !memory.valid;
    for (int i = 0; i < kStepCount && !stale; ++i) {
        const auto u = static_cast<std::size_t>(i);
        stale = pitchByte(unpacked[u]) != memory.last[u];
    }

    // The running offset saturates instead of overflowing; any offset past the pitch range
    // already pins every note, so nothing audible is lost.
    constexpr std::int64_t kOffsetLimit = std::numeric_limits<std::int32_t>::max();
    std::int64_t total = semitones;
    // On re-capture the offset restarts from this call's semitones alone.
    if (stale) {
        for (int i = 0; i < kStepCount; ++i) {
            const auto u = static_cast<std::size_t>(i);
            const Step& s = unpacked[u];
            memory.base[u] =
                s.note < 0 ? kBaseRest : static_cast<std::int8_t>(s.note + 12 * s.octave);
        }
        memory.valid = true;
    } else {
        total += memory.offset;
    }
    // For example, base 30 with offset +10 gives 40, which clamps to 35. A later -10 brings the
    // offset back to 0 and restores 30, because last still matched 35.
    memory.offset = static_cast<std::int32_t>(std::clamp(total, -kOffsetLimit, kOffsetLimit));

    for (int i = 0; i < kStepCount; ++i) {
        const auto u = static_cast<std::size_t>(i);
        Step& s = unpacked[u];
        // Steps that were rests at capture are left untouched. Their byte is still recorded so the
        // next staleness check covers them.
        if (memory.base[u] == kBaseRest) {
            memory.last[u] = pitchByte(s);
            continue;
        }
        const auto p = static_cast<int>(
            std::clamp<std::int64_t>(memory.base[u] + static_cast<std::int64_t>(memory.offset),
                                     kLowestPitch, kHighestPitch));
        // Adding 24 moves p into 0..59 so that % and / never see a negative number. For example, p
        // = -5 gives 19, which is note 7 and octave 1 - 2 = -1.
        s.note = (p + 24) % 12;
        s.octave = (p + 24) / 12 - 2;
        steps[u] = s.pack();
        memory.last[u] = static_cast<std::uint8_t>(p);
    }
}

int stepCountFromValue(double value) {
    // The negated comparison also catches NaN.
    if (!(value >= 1.0)) return 1;
    if (value >= kStepCount) return kStepCount;
    return static_cast<int>(value);
}

} // namespace mirzobaltek
