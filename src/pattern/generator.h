#pragma once

// The bass-line generator: a pure function from a 32-bit seed and a few densities to a pattern.
// The same inputs give the same 128 steps on every machine, so stepping through seeds is a way
// of browsing lines.

#include "pattern/steps.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace mirzobaltek {

struct GenSettings {
    std::uint32_t seed = 1;
    std::int32_t scale = 0; // index into kScales; anything else means Minor
    std::int32_t root = 0;  // pitch class of the root, 0 = C
    std::int32_t length = 16;
    double noteDensity = 0.78;
    double accentDensity = 0.3;
    double slideDensity = 0.2;
    double octaveDensity = 0.22;
    double vibratoDensity = 0.06;
};

inline constexpr int kMaxScaleNotes = 12;

struct ScaleDef {
    std::string_view label;
    int count;
    int intervals[kMaxScaleNotes]; // semitones above the root, the root first
};

inline constexpr int kScaleCount = 8;
extern const ScaleDef kScales[kScaleCount];

// Fills out with the scale's intervals and returns how many there are.
int scaleNotes(int type, std::span<int, kMaxScaleNotes> out);

// Writes all 128 steps: `length` generated ones, then empty steps.
void generatePattern(const GenSettings& settings, std::span<std::uint16_t, kStepCount> out);

inline constexpr std::uint32_t kGeneratorSeedMax = 4294967295u;

// A seed in 0..max that differs from current (unless max is 0), scattered by salt.
std::uint32_t nextGeneratorSeed(std::uint32_t current, std::uint32_t salt, std::uint32_t max);

// The seed parameter's real value as a seed: truncated and clamped to 0..kGeneratorSeedMax,
// NaN gives 0.
std::uint32_t seedFromValue(double value);

// The salt for "new pattern": a press counter mixed with the low 32 bits of the monotonic clock
// in nanoseconds, so two presses never share a salt even within one clock tick.
std::uint32_t generatorSalt(std::uint32_t counter, std::uint64_t monotonicNanoseconds);

// The monotonic clock in nanoseconds, for generatorSalt.
std::uint64_t monotonicNanoseconds();

} // namespace mirzobaltek
