#pragma once

// The sequencer's arithmetic, free of any state: the swung step grid and the chain walk.

#include <array>
#include <atomic>
#include <cstdint>

#include "pattern/steps.h"

namespace mirzobaltek {

// One column of per-pattern chain settings (modes or repeat counts), shared with the editor.
using ChainColumn = std::array<std::atomic<std::int32_t>, kPatternCount>;

// Cached progress through a chain, so that playing on costs one pass per pattern end.
struct ChainWalk {
    std::int32_t start = -1;      // the pattern the walk started from
    std::int64_t pass = 0;        // passes walked so far
    std::int32_t current = 0;     // the pattern after those passes
    std::int64_t repeatCount = 1; // passes already played of current, the running one included
};

// Positions are doubles summed from sample counts; the tolerance keeps a step that lies exactly
// on a block or sub-block boundary from being missed or played twice, and the nudge moves a
// position safely past an onset.
inline constexpr double kOnsetTolerance = 1e-9;
inline constexpr double kOnsetNudge = 1e-6;

// The step grid: step j starts at j, or at j + swing when j is odd (swing 0..0.5, in steps).
double stepOnset(double swing, std::int64_t step);
// The first onset at or after pos (with a 1e-9 tolerance).
double firstOnsetFrom(double swing, double pos);
// The onset of the step after the one starting at onset; always later than onset.
double nextOnsetAfter(double swing, double onset);
// The latest onset at or before pos (with a 1e-9 tolerance).
double latestOnsetUpTo(double swing, double pos);

// The fixed choice of a Random chain at pass index i: the same pass always picks the same way.
std::uint32_t chainHash(std::int64_t pass);
// The pattern a chain starting at `start` plays after `passes` passes, walking on from the
// cached walk where possible. start is clamped to 0..63, length to 1..64. A mode that is no
// ChainMode moves on like Next; a repeat count below 1 counts as 1.
int chainPatternAt(ChainWalk& walk, const ChainColumn& modes, const ChainColumn& repeats, int start,
                   int length, std::int64_t passes);
// At most this many passes are walked in one call, so that a host position absurdly far into
// the song costs a bounded amount of work per step; the walk catches up over the next steps.
inline constexpr std::int64_t kMaxChainPassesPerCall = 65536;

} // namespace mirzobaltek
