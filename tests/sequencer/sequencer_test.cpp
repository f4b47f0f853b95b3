// The sequencer's pure pieces: the swung step grid and the chain walk.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "params/param_choices.h"
#include "sequencer/sequencer.h"

namespace mirzobaltek {
namespace {

// Swing delays odd onsets: with 0.5, the onset after 1.0 is 1.5. Positions within about 1e-10 of
// an onset snap to it, while 1e-8 past one does not. Negative positions follow the same grid, so
// -1.0 with swing 0.25 gives -0.75.
TEST(SequencerGrid, FirstOnsetFrom) {
    struct Case {
        double swing;
        double pos;
        double onset;
    };
    const Case cases[] = {
        {0.0, 0.0, 0.0},         {0.0, 0.3, 1.0},
        {0.0, 1.0 - 1e-10, 1.0}, {0.0, 1.0 + 1e-10, 1.0},
        {0.0, 1.0 + 1e-8, 2.0},  {0.5, 1.0, 1.5},
        {0.5, 1.5, 1.5},         {0.5, 1.6, 2.0},
        {0.5, 2.0, 2.0},         {1.0 / 3, 3.2, 3.0 + 1.0 / 3},
        {0.25, -0.5, 0.0},       {0.25, -1.0, -1.0 + 0.25},
        {0.5, -2.7, -2.5},       {0.0, 14.0, 14.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(firstOnsetFrom(c.swing, c.pos), c.onset)
            << "swing " << c.swing << " pos " << c.pos;
}

// The inverse search: with swing 0.5, position 1.4 comes before the delayed onset at 1.5, so the
// latest onset is 0.0. The same tolerance snaps 2.0 - 1e-10 to 2.0.
TEST(SequencerGrid, LatestOnsetUpTo) {
    struct Case {
        double swing;
        double pos;
        double onset;
    };
    const Case cases[] = {
        {0.0, 14.2, 14.0},       {0.5, 1.4, 0.0},   {0.5, 1.5, 1.5},
        {0.5, 2.0 - 1e-10, 2.0}, {0.0, -0.1, -1.0}, {0.5, -0.1, -0.5},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(latestOnsetUpTo(c.swing, c.pos), c.onset)
            << "swing " << c.swing << " pos " << c.pos;
}

// Far into a song, doubles are spaced more coarsely, and each step must still move forward.
TEST(SequencerGrid, NextOnsetAlwaysMovesOnFarIntoASong) {
    // 2^32 beats at 1/32: the farthest a CLAP beat position reaches.
    for (double start : {0.0, 1e6, 3.4e10, 3.4359738368e10}) {
        for (double swing : {0.0, 0.5}) {
            double onset = firstOnsetFrom(swing, start);
            for (int i = 0; i < 10; ++i) {
                const double next = nextOnsetAfter(swing, onset);
                ASSERT_GT(next, onset) << start;
                // With swing 0.5 the gaps alternate between 1.5 and 0.5, so 1.5 plus a small
                // tolerance is the largest allowed.
                ASSERT_LE(next - onset, 1.5 + 1e-3) << start;
                onset = next;
            }
        }
    }
}

std::int32_t mode(ChainMode m) {
    return static_cast<std::int32_t>(m);
}

// Gives every one of the kPatternCount patterns the same mode and repeat count. Tests then change
// single entries.
struct Chains {
    ChainColumn modes;
    ChainColumn repeats;
    Chains(int32_t mode, int32_t repeat) {
        for (int p = 0; p < kPatternCount; ++p) {
            modes[p].store(mode);
            repeats[p].store(repeat);
        }
    }
};

// Reuses one ChainWalk and asks for passes in order, as playback does.
std::vector<int> walkPasses(Chains& c, int start, int length, int count) {
    ChainWalk walk;
    std::vector<int> played;
    for (int pass = 0; pass < count; ++pass)
        played.push_back(chainPatternAt(walk, c.modes, c.repeats, start, length, pass));
    return played;
}

TEST(SequencerChain, NextFirstAndStay) {
    Chains next(mode(ChainMode::Next), 2);
    // Each pattern plays twice from 2, and length 4 wraps the walk from 3 back to 0.
    EXPECT_EQ(walkPasses(next, 2, 4, 10), (std::vector<int>{2, 2, 3, 3, 0, 0, 1, 1, 2, 2}));
    Chains once(mode(ChainMode::Next), 1);
    EXPECT_EQ(walkPasses(once, 5, 4, 4), (std::vector<int>{5, 0, 1, 2}))
        << "a start beyond the chain's length wraps to the first pattern";
    Chains first(mode(ChainMode::First), 1);
    // First plays the start pattern once, then returns to pattern 0 for good.
    EXPECT_EQ(walkPasses(first, 7, 4, 3), (std::vector<int>{7, 0, 0}));
    Chains stay(mode(ChainMode::Stay), 1);
    EXPECT_EQ(walkPasses(stay, 9, 4, 3), (std::vector<int>{9, 9, 9}));

    // Next into a Stay pattern stops there for good.
    Chains mixed(mode(ChainMode::Next), 1);
    mixed.modes[1].store(mode(ChainMode::Stay));
    EXPECT_EQ(walkPasses(mixed, 0, 8, 5), (std::vector<int>{0, 1, 1, 1, 1}));
    // Repeat counts of 0 or below count as 1; unknown modes move on like Next.
    Chains odd(17, 0);
    EXPECT_EQ(walkPasses(odd, 0, 3, 4), (std::vector<int>{0, 1, 2, 0}));
}

TEST(SequencerChain, RandomIsAFunctionOfThePass) {
    // These values pin the hash, so a Random chain keeps the same order after any change to it.
    EXPECT_EQ(chainHash(0), 0x95031db0u);
    EXPECT_EQ(chainHash(1), 0x60d7ac97u);
    EXPECT_EQ(chainHash(1000), 0x38c4b8b9u);

    Chains random(mode(ChainMode::Random), 1);
    const std::vector<int> forward = walkPasses(random, 0, 8, 40);
    EXPECT_EQ(forward[1], 0) << "hash(0) % 8";
    EXPECT_EQ(forward[2], 7) << "hash(1) % 8";
    for (int p : forward) {
        EXPECT_GE(p, 0);
        EXPECT_LT(p, 8);
    }
    // Asked out of order (a host loop or scrub), the walk restarts and gives the same answers.
    ChainWalk walk;
    // Out-of-order and repeated passes must match the in-order walk exactly.
    for (int pass : {30, 3, 39, 0, 17, 17, 18})
        EXPECT_EQ(chainPatternAt(walk, random.modes, random.repeats, 0, 8, pass), forward[pass])
            << pass;
}

TEST(SequencerChain, ArgumentsAreClamped) {
    Chains next(mode(ChainMode::Next), 1);
    ChainWalk walk;
    // A start of 200 is clamped to the last pattern, 63.
    EXPECT_EQ(chainPatternAt(walk, next.modes, next.repeats, 200, 4, 0), 63);
    EXPECT_EQ(chainPatternAt(walk, next.modes, next.repeats, -5, 0, 3), 0) << "length 1";
    // A negative pass gives the start pattern itself.
    EXPECT_EQ(chainPatternAt(walk, next.modes, next.repeats, 3, 500, -7), 3);
    EXPECT_EQ(chainPatternAt(walk, next.modes, next.repeats, 62, 500, 1), 63);
    // Length 500 is held to the pattern range, so from 62 the walk goes to 63 and then wraps to 0.
    EXPECT_EQ(chainPatternAt(walk, next.modes, next.repeats, 62, 500, 2), 0);
}

TEST(SequencerChain, AFarPassIsReachedInBoundedSteps) {
    Chains next(mode(ChainMode::Next), 1);
    ChainWalk walk;
    // Each call advances at most kMaxChainPassesPerCall passes, so ten calls reach 10 *
    // kMaxChainPassesPerCall and an eleventh covers the last 3.
    const int64_t far = 10 * kMaxChainPassesPerCall + 3;
    int calls = 0;
    int p = -1;
    // The cap of 20 calls ends the loop even if the walk stops advancing.
    while (walk.pass < far && calls < 20) {
        p = chainPatternAt(walk, next.modes, next.repeats, 0, 7, far);
        ++calls;
    }
    EXPECT_EQ(calls, 11);
    // Next with repeat 1 over 7 patterns from 0 plays pattern far % 7 at pass far.
    EXPECT_EQ(p, static_cast<int>(far % 7));
}

} // namespace
} // namespace mirzobaltek
