/*
 * Tests the 16-bit step encoding and the pattern helpers built on it. Step::pack and Step::unpack
 * are checked bit by bit, over every packable step and over all 65536 raw values. Further tests
 * cover the default, empty and indexed bank helpers, clamped pattern stepping and tie detection.
 * transposePattern with its TransposeMemory must undo pinning at the edges of the pitch range
 * exactly. The last test covers turning a value into a step count, and random inputs come from a
 * fixed-seed generator so that runs repeat.
 */
#include "pattern/steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace mirzobaltek {
namespace {

bool sameStep(const Step& a, const Step& b) {
    return a.note == b.note && a.octave == b.octave && a.slide == b.slide && a.accent == b.accent &&
           a.vibrato == b.vibrato;
}

// Gives semitones from C at octave 0, so note 11 at octave 2 gives 35.
int pitchOf(const Step& s) {
    return s.note + 12 * s.octave;
}

// A small deterministic source of test patterns.
struct TestRng {
    std::uint32_t x;
    std::uint32_t next() {
        // A linear congruential step modulo 2^32. The top 24 bits are returned because the low
        // bits of such a generator repeat with short periods.
        x = x * 1664525u + 1013904223u;
        return x >> 8;
    }
    // n must be positive, since 0 divides by zero and a negative n converts to a huge unsigned
    // value.
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
};

// Draws notes -1..11 and octaves -2..2, with slide and accent half the time and vibrato a quarter
// of the time, so every packable field value shows up.
PatternSteps randomPattern(TestRng& rng) {
    PatternSteps p;
    for (auto& v : p) {
        Step s;
        s.note = rng.below(13) - 1;
        s.octave = rng.below(5) - 2;
        s.slide = rng.below(2) == 1;
        s.accent = rng.below(2) == 1;
        s.vibrato = rng.below(4) == 1;
        v = s.pack();
    }
    return p;
}

// The cases show the layout. Bits 0-3 hold note + 1, with 0 for a rest, and bits 4-5 hold the
// octave direction (0 down, 1 none, 2 up), which bit 9 doubles. Bit 6 is accent, bit 7 slide and
// bit 8 vibrato. Notes outside 0..11 become rests and octaves clamp to -2..2. For {9, 2, all
// marks} this gives 0xA + 0x20 + 0x200 + 0x40 + 0x80 + 0x100 = 0x3EA.
TEST(StepPack, PacksEachFieldToItsBits) {
    struct Case {
        Step step;
        std::uint16_t packed;
    };
    const Case cases[] = {
        {{-1, 0, false, false, false}, 0x0010},
        {{0, 0, false, false, false}, 0x0011},
        {{11, 0, false, false, false}, 0x001C},
        {{12, 0, false, false, false}, 0x0010}, // not a pitch class: rest
        {{-5, 0, false, false, false}, 0x0010}, // likewise
        {{0, -2, false, false, false}, 0x0201}, // down, double
        {{0, -1, false, false, false}, 0x0001}, // down
        {{0, 1, false, false, false}, 0x0021},  // up
        {{0, 2, false, false, false}, 0x0221},  // up, double
        {{0, 7, false, false, false}, 0x0221},  // clamped to +2
        {{0, -9, false, false, false}, 0x0201}, // clamped to -2
        {{4, 0, false, true, false}, 0x0055},   // accent bit 6
        {{4, 0, true, false, false}, 0x0095},   // slide bit 7
        {{4, 0, false, false, true}, 0x0115},   // vibrato bit 8
        {{9, 2, true, true, true}, 0x03EA},     // everything at once
        {{-1, 1, false, true, false}, 0x0060},  // a rest keeps its marks
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.step.pack(), c.packed) << "note " << c.step.note << " octave " << c.step.octave;
    }
}

// Unpack is plain arithmetic and accepts values pack never makes. The note is the nibble minus 1,
// the octave is the direction minus 1, doubled when bit 9 is set, and bits 10-15 are dropped. So
// 0x023D has nibble 13, giving note 12, and direction 3 doubled, giving octave 4.
TEST(StepUnpack, DecodesAnyValueArithmetically) {
    struct Case {
        std::uint16_t packed;
        Step step;
    };
    const Case cases[] = {
        {0x0000, {-1, -1, false, false, false}},
        {0x0010, {-1, 0, false, false, false}},
        {0x0240, {-1, -2, false, true, false}},
        {0x000F, {14, -1, false, false, false}}, // nibble 15: note 14
        {0x003D, {12, 2, false, false, false}},  // direction 3: octave 2
        {0x023D, {12, 4, false, false, false}},  // direction 3 doubled: octave 4
        {0x0211, {0, 0, false, false, false}},   // no direction doubled stays 0
        {0x01A1, {0, 1, true, false, true}},
        {0xFC11, {0, 0, false, false, false}}, // bits 10-15 ignored
        {0xFFFF, {14, 4, true, true, true}},
    };
    for (const Case& c : cases) {
        const Step s = Step::unpack(c.packed);
        EXPECT_TRUE(sameStep(s, c.step))
            << std::hex << c.packed << ": note " << std::dec << s.note << " octave " << s.octave;
    }
}

// 13 notes, 5 octaves and 8 flag sets make 520 steps.
TEST(StepPack, EveryPackableStepSurvivesARoundTrip) {
    for (int note = -1; note <= 11; ++note) {
        for (int octave = -2; octave <= 2; ++octave) {
            for (int flags = 0; flags < 8; ++flags) {
                const Step s{note, octave, (flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0};
                EXPECT_TRUE(sameStep(Step::unpack(s.pack()), s)) << note << " " << octave;
            }
        }
    }
}

// Each raw value, passed through unpack and pack once, lands on a value with no high bits and no
// direction 3, and a second pass leaves it unchanged. The uint32_t counter lets the loop end after
// 0xFFFF.
TEST(StepUnpack, PackOfAnyUnpackedValueIsCanonical) {
    for (std::uint32_t v = 0; v <= 0xFFFF; ++v) {
        const std::uint16_t once = Step::unpack(static_cast<std::uint16_t>(v)).pack();
        ASSERT_EQ(once & 0xFC00, 0) << v;
        ASSERT_NE((once >> 4) & 3, 3) << v;
        ASSERT_EQ(Step::unpack(once).pack(), once) << v;
    }
}

TEST(Patterns, DefaultPatternHoldsTheSeedLine) {
    const std::uint16_t expected[kDefaultPatternLength] = {
        0x0051, 0x0091, 0x0021, 0x0010, 0x0011, 0x005B, 0x0091, 0x0014,
        0x0051, 0x0010, 0x01A1, 0x001B, 0x0011, 0x0058, 0x0091, 0x0010};
    PatternSteps p;
    // Prefilling with 0xFFFF shows that defaultPattern writes every step, including the tail
    // beyond kDefaultPatternLength.
    p.fill(0xFFFF);
    defaultPattern(p);
    for (int i = 0; i < kStepCount; ++i) {
        const std::uint16_t want = i < kDefaultPatternLength ? expected[i] : kEmptyStep;
        EXPECT_EQ(p[static_cast<std::size_t>(i)], want) << "step " << i;
    }
    EXPECT_FALSE(patternEmpty(p));
}

// Only 0x0000 and 0x0010 count as empty. 0x0400 unpacks to the same step as 0x0000 yet is not
// empty, so emptiness is judged on raw values and not on decoded steps.
TEST(Patterns, EmptinessLooksAtMarksAsWellAsNotes) {
    struct Case {
        std::uint16_t oddStep;
        bool empty;
    };
    const Case cases[] = {
        {0x0010, true},  {0x0000, true},  {0x0240, false}, {0x0050, false}, {0x0090, false},
        {0x0110, false}, {0x0020, false}, {0x0200, false}, {0x0011, false}, {0x0400, false},
    };
    for (const Case& c : cases) {
        PatternSteps p;
        clearPattern(p);
        EXPECT_TRUE(patternEmpty(p));
        p[77] = c.oddStep;
        EXPECT_EQ(patternEmpty(p), c.empty) << std::hex << c.oddStep;
    }
}

TEST(Patterns, NewBankHasTheDefaultPatternFirstAndNothingElse) {
    PatternBank bank;
    // Filling with 0x1234 first shows that defaultBank overwrites the whole bank.
    bank.fill(0x1234);
    defaultBank(bank);
    PatternSteps def;
    defaultPattern(def);
    for (int i = 0; i < kStepCount; ++i)
        EXPECT_EQ(bank[static_cast<std::size_t>(i)], def[static_cast<std::size_t>(i)]);
    for (int p = 1; p < kPatternCount; ++p) {
        // std::as_const picks the const overload. The data-pointer check shows the view points
        // into the bank at p * kStepCount instead of holding a copy.
        const auto steps = bankPattern(std::as_const(bank), p);
        EXPECT_EQ(steps.data(), bank.data() + p * kStepCount);
        for (std::uint16_t v : steps)
            ASSERT_EQ(v, kEmptyStep) << "pattern " << p;
    }
}

// The current index is clamped into 0..count-1, then moved by delta and clamped again, with no
// overflow at the int limits, and a count of 0 gives 0. So 70 with -3 over 64 patterns becomes 63
// and then 60, and 3 with +10 over 8 stops at 7.
TEST(Patterns, SteppingStopsAtBothEnds) {
    struct Case {
        int current, delta, count, result;
    };
    const Case cases[] = {
        {63, 1, 64, 63},
        {0, -1, 64, 0},
        {-1, 5, 64, 5},
        {70, 0, 64, 63},
        {70, -3, 64, 60},
        {10, 1, 64, 11},
        {10, -1, 64, 9},
        {5, 0, 0, 0},
        {5, 1, 100, 6},
        {63, 1, 100, 63},
        {-7, -1, 64, 0},
        {3, 10, 8, 7},
        {0, std::numeric_limits<int>::max(), 64, 63},
        {63, std::numeric_limits<int>::min(), 64, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(steppedPattern(c.current, c.delta, c.count), c.result)
            << c.current << " " << c.delta << " " << c.count;
    }
}

// A tie needs a sliding first note followed by the same note and octave. The second note's own
// marks do not matter, and rests never tie.
TEST(Patterns, TiesNeedASlidingNoteFollowedByTheSamePitch) {
    struct Case {
        Step a, b;
        bool tied;
    };
    const Case cases[] = {
        {{3, 0, true, false, false}, {3, 0, false, true, false}, true},
        {{3, 0, false, false, false}, {3, 0, false, false, false}, false},  // no slide
        {{3, 0, true, false, false}, {3, 1, false, false, false}, false},   // other octave
        {{3, 0, true, false, false}, {4, 0, false, false, false}, false},   // other note
        {{-1, 0, true, false, false}, {-1, 0, false, false, false}, false}, // rest then rest
        {{3, 0, true, false, false}, {-1, 0, false, false, false}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stepsTied(c.a, c.b), c.tied) << c.a.note << " -> " << c.b.note;
}

// Moving up 40 semitones pins every note at kHighestPitch, note 11 at octave 2, keeping its marks
// and leaving rests untouched. The memory then lets the opposite move restore the original notes
// exactly, not just the clamped pitches.
TEST(Transpose, PinsAtTheTopAndComesBackExactly) {
    PatternSteps original;
    defaultPattern(original);
    PatternSteps p = original;
    TransposeMemory memory;

    transposePattern(p, 40, memory);
    for (int i = 0; i < kStepCount; ++i) {
        const auto u = static_cast<std::size_t>(i);
        const Step before = Step::unpack(original[u]);
        const Step after = Step::unpack(p[u]);
        if (before.note < 0) {
            EXPECT_EQ(p[u], original[u]) << "rest at " << i << " was touched";
            continue;
        }
        EXPECT_EQ(pitchOf(after), kHighestPitch) << i;
        EXPECT_EQ(after.note, 11);
        EXPECT_EQ(after.octave, 2);
        EXPECT_EQ(after.slide, before.slide);
        EXPECT_EQ(after.accent, before.accent);
        EXPECT_EQ(after.vibrato, before.vibrato);
    }

    transposePattern(p, -40, memory);
    EXPECT_EQ(p, original);
}

// Makes up to five moves of -70..70 each, then the opposite of their sum. The net offset is zero,
// so the memory must return every note however often it was pinned on the way.
TEST(Transpose, RoundTripsOfRandomPatternsAreLossless) {
    TestRng rng{12345};
    for (int trial = 0; trial < 200; ++trial) {
        const PatternSteps original = randomPattern(rng);
        PatternSteps p = original;
        TransposeMemory memory;
        // A walk of moves that ends where it began, often pinning notes on the way.
        int sum = 0;
        const int moves = 1 + rng.below(5);
        for (int m = 0; m < moves; ++m) {
            const int k = rng.below(141) - 70;
            transposePattern(p, k, memory);
            sum += k;
        }
        transposePattern(p, -sum, memory);
        ASSERT_EQ(p, original) << "trial " << trial;
    }
}

// With a fresh memory, one move clamps the old pitch plus k to the pitch range. The note always
// ends in 0..11, with the octave carrying the rest, so pitch 14 becomes note 2 at octave 1.
TEST(Transpose, MovesEachNoteBySemitonesWithinTheRange) {
    TestRng rng{99};
    const PatternSteps original = randomPattern(rng);
    for (int k : {-30, -13, -1, 1, 5, 12, 30}) {
        PatternSteps p = original;
        TransposeMemory memory;
        transposePattern(p, k, memory);
        for (std::size_t i = 0; i < p.size(); ++i) {
            const Step before = Step::unpack(original[i]);
            const Step after = Step::unpack(p[i]);
            if (before.note < 0) {
                EXPECT_EQ(p[i], original[i]);
                continue;
            }
            const int want = std::clamp(pitchOf(before) + k, kLowestPitch, kHighestPitch);
            EXPECT_EQ(pitchOf(after), want) << "k " << k << " step " << i;
            EXPECT_GE(after.note, 0);
            EXPECT_LE(after.note, 11);
        }
    }
}

// Writing over a transposed note makes the memory start again from the pattern as it now stands.
// The result equals a fresh memory's -40 applied to the edited pattern, the offset restarts at
// -40, and the edited D at pitch 2 ends at kLowestPitch.
TEST(Transpose, AnEditInBetweenStartsFromTheEditedLine) {
    PatternSteps p;
    defaultPattern(p);
    TransposeMemory memory;
    transposePattern(p, 40, memory);

    p[1] = Step{2, 0, false, false, false}.pack(); // the user writes a D over a pinned note
    PatternSteps expected = p;
    TransposeMemory fresh;
    transposePattern(expected, -40, fresh);

    transposePattern(p, -40, memory);
    EXPECT_EQ(p, expected);
    EXPECT_EQ(memory.offset, -40);
    EXPECT_EQ(pitchOf(Step::unpack(p[1])), kLowestPitch);
}

// A rest carrying an accent (0x0050) is left as it is. A note written later into an empty step
// counts as an edit, so the second move starts afresh and takes G (7) down 3 to 4 along with the
// C.
TEST(Transpose, RestsStayRestsAndNotesWrittenIntoThemCountAsEdits) {
    PatternSteps p;
    clearPattern(p);
    p[0] = Step{0, 0, false, false, false}.pack();
    p[1] = 0x0050; // a rest carrying an accent
    TransposeMemory memory;
    transposePattern(p, 3, memory);
    EXPECT_EQ(p[1], 0x0050);
    EXPECT_EQ(Step::unpack(p[0]).note, 3);

    p[5] = Step{7, 0, false, false, false}.pack();
    transposePattern(p, -3, memory);
    EXPECT_EQ(Step::unpack(p[0]).note, 0);
    EXPECT_EQ(Step::unpack(p[5]).note, 4); // captured afresh, so it moves too
}

// Two moves of INT_MAX leave the offset at INT_MAX instead of wrapping, so a move of -INT_MAX
// brings it back to 0 and restores the pattern.
TEST(Transpose, HugeOffsetsSaturateInsteadOfOverflowing) {
    PatternSteps original;
    defaultPattern(original);
    PatternSteps p = original;
    TransposeMemory memory;
    const int big = std::numeric_limits<int>::max();
    transposePattern(p, big, memory);
    transposePattern(p, big, memory);
    EXPECT_EQ(memory.offset, big);
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (Step::unpack(original[i]).note >= 0) {
            EXPECT_EQ(pitchOf(Step::unpack(p[i])), kHighestPitch);
        }
    }
    transposePattern(p, -big, memory);
    EXPECT_EQ(p, original);
}

// The value is truncated and clamped to 1..128, so NaN gives 1 and infinity gives 128.
TEST(StepCount, ValueBecomesACountOfSteps) {
    struct Case {
        double value;
        int count;
    };
    const Case cases[] = {
        {16.0, 16},   {16.9, 16},        {1.0, 1},
        {0.0, 1},     {-4.0, 1},         {128.0, 128},
        {500.0, 128}, {std::nan(""), 1}, {std::numeric_limits<double>::infinity(), 128},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stepCountFromValue(c.value), c.count) << c.value;
}

} // namespace
} // namespace mirzobaltek
