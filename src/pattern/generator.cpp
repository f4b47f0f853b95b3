/*
 * Turns a seed and a set of densities into packed steps. A seeded xorshift generator gives seven
 * draws per step, which decide whether the step sounds, its degree, and its accent, slide, octave
 * and vibrato. A second pass drops slides into rests, and empty steps follow the line.
 * nextGeneratorSeed, seedFromValue and generatorSalt choose and convert the seed itself.
 */
#include "pattern/generator.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

namespace mirzobaltek {

// The order follows the rand_scale labels, so a scale index means the same thing in both.
constinit const ScaleDef kScales[kScaleCount] = {
    {"Minor", 7, {0, 2, 3, 5, 7, 8, 10}},
    {"Major", 7, {0, 2, 4, 5, 7, 9, 11}},
    {"Minor Pent", 5, {0, 3, 5, 7, 10}},
    {"Major Pent", 5, {0, 2, 4, 7, 9}},
    {"Dorian", 7, {0, 2, 3, 5, 7, 9, 10}},
    {"Phrygian", 7, {0, 1, 3, 5, 7, 8, 10}},
    {"Blues", 6, {0, 3, 5, 6, 7, 10}},
    {"Chromatic", 12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
};

namespace {

// xorshift32 over a seed spread by the golden-ratio constant; a zero state would stick at zero.
struct GenRng {
    std::uint32_t x;

    explicit GenRng(std::uint32_t seed) {
        // The multiplier is odd, so exactly one seed wraps to 0 and takes the fallback state.
        x = seed * 0x9E3779B1u + 0x9E3779B9u;
        if (x == 0) x = 0x9E3779B9u;
        // The first outputs of a freshly spread seed still resemble it.
        for (int i = 0; i < 8; ++i)
            advance();
    }

    std::uint32_t advance() {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    }
};

// (0, 1], exactly representable, so comparisons are the same everywhere.
double draw(std::uint32_t x) {
    // The top 24 bits plus one, over 2^24: a zero word gives 1/16777216 and an all-ones word
    // exactly 1.0. So step 0, tested with presence < 1.0, is silent only in that one case.
    return static_cast<double>((x >> 8) + 1) / 16777216.0;
}

// Each xor-shift and each odd multiply is invertible in 32 bits, so distinct inputs give distinct
// outputs.
std::uint32_t mix(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

int pitchClass(int v) {
    // Works for negatives too: -1 gives 11 and 14 gives 2.
    return ((v % 12) + 12) % 12;
}

} // namespace

int scaleNotes(int type, std::span<int, kMaxScaleNotes> out) {
    // Copies only count intervals; entries of out past count keep what they held.
    const ScaleDef& s = kScales[(type >= 0 && type < kScaleCount) ? type : 0];
    std::copy(s.intervals, s.intervals + s.count, out.begin());
    return s.count;
}

void generatePattern(const GenSettings& settings, std::span<std::uint16_t, kStepCount> out) {
    std::array<int, kMaxScaleNotes> intervals{};
    const int count = scaleNotes(settings.scale, intervals);
    const int root = pitchClass(settings.root);
    const int n = std::clamp(settings.length, 1, kStepCount);

    GenRng rng(settings.seed);
    std::array<Step, kStepCount> line;
    for (int i = 0; i < n; ++i) {
        // Every step takes seven draws, sounding or not, so a density change leaves the other
        // steps' choices where they were.
        std::uint32_t x[7];
        for (auto& v : x)
            v = rng.advance();
        const double presence = draw(x[0]);
        const double degree = draw(x[1]);
        const double rootChance = draw(x[2]);
        const double accentDraw = draw(x[3]);
        const double slideDraw = draw(x[4]);
        const double octaveDraw = draw(x[5]);
        const double vibratoDraw = draw(x[6]);

        const bool downbeat = i % 4 == 0;
        bool sounds;
        // With density 0.78 an off-beat sounds below 0.78 and a downbeat below 0.868. At density
        // 0, downbeats still sound 40% of the time.
        if (i == 0)
            sounds = presence < 1.0;
        else if (!downbeat)
            sounds = presence < settings.noteDensity;
        else
            sounds = presence < settings.noteDensity * 0.6 + 0.4;

        Step& s = line[static_cast<std::size_t>(i)];
        s = Step{};
        if (!sounds) continue;

        const double rootWeight = i == 0 ? 0.85 : (downbeat ? 0.62 : 0.34);
        int interval = 0;
        if (!(rootChance < rootWeight || count == 1)) {
            // The index is never 0, so the root comes only from rootChance. With 7 notes, degree
            // 0.1 gives index 1, and 1.0 gives 7, which is cut to 6.
            const int idx = std::min(static_cast<int>(degree * (count - 1)) + 1, count - 1);
            interval = intervals[static_cast<std::size_t>(idx)];
        }
        s.note = pitchClass(root + interval);
        // The comparison is strict, so a density of 0 never marks a step.
        s.accent = settings.accentDensity > accentDraw;
        s.slide = settings.slideDensity > slideDraw;
        s.vibrato = settings.vibratoDensity > vibratoDraw;

        // Jumps favour accents, and mostly go up.
        const double jump = settings.octaveDensity * (s.accent ? 1.6 : 0.7);
        // At density 0.22 an accented note jumps when the draw is below 0.352 and goes down when
        // it is below 0.1197.
        if (jump > octaveDraw) s.octave = octaveDraw < jump * 0.34 ? -1 : 1;
    }

    // A slide into silence would only lengthen the note, so it is dropped.
    for (int i = 0; i < n; ++i) {
        Step& s = line[static_cast<std::size_t>(i)];
        // The last step looks at step 0, since the pattern loops.
        if (s.note >= 0 && s.slide && line[static_cast<std::size_t>((i + 1) % n)].note < 0)
            s.slide = false;
    }

    for (int i = 0; i < kStepCount; ++i) {
        const auto u = static_cast<std::size_t>(i);
        out[u] = i < n ? line[u].pack() : kEmptyStep;
    }
}

std::uint32_t nextGeneratorSeed(std::uint32_t current, std::uint32_t salt, std::uint32_t max) {
    if (max == 0) return 0;
    const std::uint32_t h = current * 0x85EBCA6Bu + salt * 0x9E3779B9u + 0x165667B1u;
    // Full range skips the modulo, because max + 1 would wrap to 0.
    const bool fullRange = max == kGeneratorSeedMax;
    const int tries = fullRange ? 3 : 8;
    std::uint32_t c = mix(h);
    for (int k = 0; k < tries; ++k) {
        const std::uint32_t candidate = fullRange ? c : c % (max + 1);
        if (candidate != current) return candidate;
        c = mix(c + 0x9E3779B9u);
    }
    // Stepping by one, or wrapping to 0, still differs from current whenever max is above 0.
    return current < max ? current + 1 : 0;
}

std::uint32_t seedFromValue(double value) {
    if (!(value > 0.0)) return 0;
    if (value >= static_cast<double>(kGeneratorSeedMax)) return kGeneratorSeedMax;
    return static_cast<std::uint32_t>(value);
}

std::uint32_t generatorSalt(std::uint32_t counter, std::uint64_t monotonicNanoseconds) {
    return counter ^ static_cast<std::uint32_t>(monotonicNanoseconds);
}

std::uint64_t monotonicNanoseconds() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
}

} // namespace mirzobaltek
