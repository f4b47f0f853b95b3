/*
 * Step timing and pattern chaining for the sequencer. Positions are in steps, and odd steps sound
 * late by swing. The onset searches try a small window of step indices around floor(pos) instead
 * of solving for the step. chainPatternAt keeps a ChainWalk between calls, so each call with a
 * growing pass count only walks the new passes, and at most kMaxChainPassesPerCall of them.
 */
#include "sequencer/sequencer.h"

#include <algorithm>
#include <cmath>

#include "params/param_choices.h"

namespace mirzobaltek {

namespace {

bool oddStep(int64_t step) {
    return step % 2 != 0;
}

bool is(int32_t stored, ChainMode mode) {
    return stored == static_cast<int32_t>(mode);
}

} // namespace

// ---- the step grid ----

double stepOnset(double swing, int64_t step) {
    // E.g. swing 0.25: step 3 sounds at 3.25, step 4 at 4.0.
    return static_cast<double>(step) + (oddStep(step) ? swing : 0.0);
}

double firstOnsetFrom(double swing, double pos) {
    const auto k = static_cast<int64_t>(std::floor(pos));
    // The window covers onsets shifted by swing. E.g. swing 0.25, pos 3.1: k is 3, onsets 1.25 and
    // 2.0 are too early, and 3.25 is returned.
    for (int64_t j = k - 2; j <= k + 3; ++j) {
        const double onset = stepOnset(swing, j);
        if (onset >= pos - kOnsetTolerance) return onset;
    }
    return stepOnset(swing, k + 4);
}

double nextOnsetAfter(double swing, double onset) {
    // Nudged past onset so the same onset is not found again.
    const double next = firstOnsetFrom(swing, onset + kOnsetNudge);
    if (next > onset) return next;
    // Far into a song the nudge is below the position's resolution; step on by index instead.
    const auto step = static_cast<int64_t>(std::floor(onset));
    const double following = stepOnset(swing, step + 1);
    return following > onset ? following : stepOnset(swing, step + 2);
}

double latestOnsetUpTo(double swing, double pos) {
    const auto k = static_cast<int64_t>(std::floor(pos));
    // Searches downward, so the first onset found is the latest at or before pos.
    for (int64_t j = k + 2; j >= k - 3; --j) {
        const double onset = stepOnset(swing, j);
        if (onset <= pos + kOnsetTolerance) return onset;
    }
    return stepOnset(swing, k - 4);
}

// ---- chains ----

uint32_t chainHash(int64_t pass) {
    // Depends only on pass, so the same pass always picks the same random pattern.
    uint32_t x = 0x3C6EF36Au + static_cast<uint32_t>(pass) * 0x9E3779B1u;
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    return x;
}

int chainPatternAt(ChainWalk& walk, const ChainColumn& modes, const ChainColumn& repeats, int start,
                   int length, int64_t passes) {
    start = std::clamp(start, 0, kPatternCount - 1);
    length = std::clamp(length, 1, kPatternCount);
    // A new start, or a pass count that went back, restarts the walk from start.
    if (start != walk.start || walk.pass > passes) {
        walk = ChainWalk{start, 0, start, 1};
    } else if (walk.pass == passes) {
        return walk.current;
    }
    if (passes < 1) return start;
    // Capped per call; a later call resumes from walk.pass.
    const int64_t target = std::min(passes, walk.pass + kMaxChainPassesPerCall);
    for (int64_t i = walk.pass; i < target; ++i) {
        const int32_t mode = modes[walk.current].load(std::memory_order_relaxed);
        if (is(mode, ChainMode::Stay)) {
            // Stay halts the walk on this pattern by marking all passes done.
            walk.pass = passes;
            return walk.current;
        }
        walk.pass = i + 1;
        const int32_t repeat = repeats[walk.current].load(std::memory_order_relaxed);
        // A repeat of 2 plays the pattern for two passes before moving; values below 1 count as 1.
        if (walk.repeatCount < std::max(repeat, 1)) {
            ++walk.repeatCount;
            continue;
        }
        walk.repeatCount = 1;
        if (is(mode, ChainMode::First))
            walk.current = 0;
        else if (is(mode, ChainMode::Random))
            walk.current = static_cast<int32_t>(chainHash(i) % static_cast<uint32_t>(length));
        else
            walk.current = walk.current + 1 >= length ? 0 : walk.current + 1;
    }
    return walk.current;
}

} // namespace mirzobaltek
