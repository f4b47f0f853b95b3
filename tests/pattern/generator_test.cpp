/*
 * Tests the pattern generator and its helpers. generatePattern fills a packed PatternSteps array
 * from GenSettings, and Step::unpack turns each word back into a note, octave, slide, accent and
 * vibrato for checking. The tests cover determinism, note and mark densities, scales and root
 * shifts, length handling and the wrap of slides to step 0. Statistical tests over many seeds
 * check the overall shape of a line. Separate tests pin the scale interval table, the
 * seed-stepping helper nextGeneratorSeed with its salt, and the conversion of a parameter's real
 * value into a seed.
 */
#include "pattern/generator.h"
#include "pattern/generator_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace mirzobaltek {
namespace {

PatternSteps generated(const GenSettings& g) {
    PatternSteps out;
    // Every slot starts as 0xFFFF, so any slot the generator failed to write would show that
    // rather than kEmptyStep.
    out.fill(0xFFFF);
    generatePattern(g, out);
    return out;
}

GenSettings withSeed(std::uint32_t seed, int length = kStepCount) {
    GenSettings g;
    g.seed = seed;
    g.length = length;
    return g;
}

Step stepAt(const PatternSteps& p, int i) {
    return Step::unpack(p[static_cast<std::size_t>(i)]);
}

// Every setting comes from its own parameter: each id reads as a value of its own here.
TEST(GeneratorSettings, EachSettingReadsItsOwnParameter) {
    // Each id reads as id + 0.25. Integer settings drop the fraction and give back the id itself,
    // while the densities must equal the full real value.
    const RealValueOf realOf = [](std::uint32_t id) { return id + 0.25; };
    const GenSettings g = generatorSettings(realOf);
    EXPECT_EQ(g.seed, kParamRandSeed);
    EXPECT_EQ(g.scale, static_cast<std::int32_t>(kParamRandScale));
    EXPECT_EQ(g.root, static_cast<std::int32_t>(kParamRandRoot));
    EXPECT_EQ(g.length, static_cast<std::int32_t>(kParamSeqSteps));
    EXPECT_EQ(g.noteDensity, realOf(kParamRandNotes));
    EXPECT_EQ(g.accentDensity, realOf(kParamRandAccent));
    EXPECT_EQ(g.slideDensity, realOf(kParamRandSlide));
    EXPECT_EQ(g.octaveDensity, realOf(kParamRandOctave));
    EXPECT_EQ(g.vibratoDensity, realOf(kParamRandVibrato));
}

TEST(Generator, SeedOneWithDefaultsGivesTheKnownLine) {
    const std::uint16_t expected[16] = {0x0011, 0x0084, 0x0008, 0x0011, 0x0011, 0x005B,
                                        0x0011, 0x0004, 0x001B, 0x0010, 0x0088, 0x0011,
                                        0x0019, 0x0014, 0x0010, 0x0041};
    // Default settings give a fixed 16-step line, and every step after it is empty.
    const PatternSteps p = generated(GenSettings{});
    for (int i = 0; i < kStepCount; ++i) {
        const std::uint16_t want = i < 16 ? expected[i] : kEmptyStep;
        EXPECT_EQ(p[static_cast<std::size_t>(i)], want) << "step " << i;
    }
}

TEST(Generator, SameInputsSameLine) {
    for (std::uint32_t seed : {0u, 7u, 0xDEADBEEFu, 0xFFFFFFFFu}) {
        GenSettings g = withSeed(seed);
        EXPECT_EQ(generated(g), generated(g)) << seed;
    }
}

// This seed's spread wraps to zero, so it must produce the same line as seed 0. More than 30 steps
// differing from step 0 shows the result is not a stuck repeat of one step.
TEST(Generator, ASeedSpreadToZeroFallsBackToTheGoldenState) {
    // 0x8BA68577 * 0x9E3779B1 + 0x9E3779B9 wraps to 0; seed 0 spreads to 0x9E3779B9 itself.
    EXPECT_EQ(0x8BA68577u * 0x9E3779B1u + 0x9E3779B9u, 0u);
    GenSettings zeroed = withSeed(0x8BA68577u);
    GenSettings golden = zeroed;
    golden.seed = 0;
    const PatternSteps p = generated(zeroed);
    EXPECT_EQ(p, generated(golden));
    int distinct = 0;
    for (int i = 1; i < kStepCount; ++i)
        distinct += p[static_cast<std::size_t>(i)] != p[0];
    EXPECT_GT(distinct, 30);
}

TEST(Generator, DifferentSeedsGiveDifferentLines) {
    GenSettings a;
    GenSettings b;
    b.seed = 2;
    EXPECT_NE(generated(a), generated(b));
}

// With no note density, only every fourth step may sound and step 0 always sounds. The other
// downbeats sound about 40% of the time across 500 seeds.
TEST(Generator, NoNoteDensityLeavesOnlyDownbeats) {
    int downbeats = 0;
    int sounding = 0;
    for (std::uint32_t seed = 0; seed < 500; ++seed) {
        GenSettings g = withSeed(seed);
        g.noteDensity = 0.0;
        const PatternSteps p = generated(g);
        ASSERT_GE(stepAt(p, 0).note, 0) << seed;
        for (int i = 1; i < kStepCount; ++i) {
            const bool sounds = stepAt(p, i).note >= 0;
            if (i % 4 != 0) {
                ASSERT_FALSE(sounds) << "seed " << seed << " step " << i;
            } else {
                ++downbeats;
                sounding += sounds;
            }
        }
    }
    EXPECT_NEAR(static_cast<double>(sounding) / downbeats, 0.4, 0.02);
}

TEST(Generator, FullNoteDensitySoundsEveryStep) {
    for (std::uint32_t seed = 100; seed < 300; ++seed) {
        GenSettings g = withSeed(seed);
        g.noteDensity = 1.0;
        const PatternSteps p = generated(g);
        for (int i = 0; i < kStepCount; ++i)
            ASSERT_GE(stepAt(p, i).note, 0) << "seed " << seed << " step " << i;
    }
}

TEST(Generator, NotesStayInTheScaleAndTheRootOnlyShiftsThem) {
    // The loop runs from -1 to kScaleCount inclusive, so it also includes types outside the table.
    for (int scale = -1; scale <= kScaleCount; ++scale) {
        std::array<int, kMaxScaleNotes> intervals{};
        const int count = scaleNotes(scale, intervals);
        for (std::uint32_t seed = 0; seed < 40; ++seed) {
            GenSettings g = withSeed(seed, 64);
            g.scale = scale;
            const PatternSteps onC = generated(g);
            g.root = 11;
            const PatternSteps onB = generated(g);
            for (int i = 0; i < g.length; ++i) {
                const Step c = stepAt(onC, i);
                const Step b = stepAt(onB, i);
                ASSERT_EQ(c.note < 0, b.note < 0);
                if (c.note < 0) continue;
                // On root 0 every sounding note is one of its scale's intervals.
                const bool inScale = std::find(intervals.begin(), intervals.begin() + count,
                                               c.note) != intervals.begin() + count;
                EXPECT_TRUE(inScale) << "scale " << scale << " note " << c.note;
                // Root 11 shifts each note by 11 modulo 12, so note 3 becomes 2, while rests,
                // octaves and marks stay the same.
                EXPECT_EQ(b.note, (c.note + 11) % 12);
                EXPECT_EQ(b.octave, c.octave);
                EXPECT_EQ(b.slide, c.slide);
                EXPECT_EQ(b.accent, c.accent);
                EXPECT_EQ(b.vibrato, c.vibrato);
            }
        }
    }
}

// On the chromatic scale with root 11, note 3 wraps to 2 and no note may exceed 11.
TEST(Generator, ChromaticOnBWrapsIntoTheOctave) {
    bool sawD = false;
    for (std::uint32_t seed = 0; seed < 50; ++seed) {
        GenSettings g = withSeed(seed);
        g.scale = 7;
        g.root = 11;
        const PatternSteps p = generated(g);
        for (int i = 0; i < kStepCount; ++i) {
            const Step s = stepAt(p, i);
            if (s.note < 0) continue;
            ASSERT_LE(s.note, 11);
            sawD = sawD || s.note == 2;
        }
    }
    EXPECT_TRUE(sawD);
}

TEST(Generator, LengthEndsTheLineAndStepsAfterItAreEmpty) {
    struct Case {
        int length;
        int generatedSteps;
    };
    // A length below 1 still generates one step, and a length above 128 stops at 128.
    const Case cases[] = {{8, 8}, {1, 1}, {0, 1}, {-5, 1}, {127, 127}, {128, 128}, {500, 128}};
    for (const Case& c : cases) {
        GenSettings g = withSeed(77, c.length);
        const PatternSteps p = generated(g);
        for (int i = c.generatedSteps; i < kStepCount; ++i)
            ASSERT_EQ(p[static_cast<std::size_t>(i)], kEmptyStep) << c.length << " " << i;
        // Each step draws the same amount whatever the length, so shorter lines are prefixes
        // of the full one, apart from the slide of their last step, which looks at step 0.
        g.length = 128;
        const PatternSteps full = generated(g);
        for (int i = 0; i + 1 < c.generatedSteps; ++i)
            ASSERT_EQ(p[static_cast<std::size_t>(i)], full[static_cast<std::size_t>(i)]);
        Step last = stepAt(p, c.generatedSteps - 1);
        Step fullLast = stepAt(full, c.generatedSteps - 1);
        // The slide flags are cleared on both sides before comparing the rest of the last step.
        last.slide = fullLast.slide = false;
        EXPECT_EQ(last.pack(), fullLast.pack());
    }
}

// With full slide density, a sounding step slides exactly when the next step sounds. The last step
// looks at step 0.
TEST(Generator, SlidesNeverLeadIntoARest) {
    for (int length : {5, 8, 16, 33, 128}) {
        for (std::uint32_t seed = 0; seed < 100; ++seed) {
            GenSettings g = withSeed(seed, length);
            g.slideDensity = 1.0;
            g.noteDensity = 0.5;
            const PatternSteps p = generated(g);
            for (int i = 0; i < length; ++i) {
                const Step s = stepAt(p, i);
                if (s.note < 0) continue;
                const bool nextSounds = stepAt(p, (i + 1) % length).note >= 0;
                ASSERT_EQ(s.slide, nextSounds) << "length " << length << " step " << i;
            }
        }
    }
}

// Raising the accent, vibrato and note densities with the same seed keeps every existing note and
// mark and only adds new ones. More than 10 additions must appear over 128 steps.
TEST(Generator, RaisingADensityOnlyAddsThatMark) {
    GenSettings low;
    low.length = 128;
    low.seed = 4242;
    low.accentDensity = 0.2;
    low.vibratoDensity = 0.1;
    low.noteDensity = 0.5;
    GenSettings high = low;
    high.accentDensity = 0.6;
    high.vibratoDensity = 0.5;
    high.noteDensity = 0.9;
    const PatternSteps a = generated(low);
    const PatternSteps b = generated(high);
    int added = 0;
    for (int i = 0; i < kStepCount; ++i) {
        const Step x = stepAt(a, i);
        const Step y = stepAt(b, i);
        if (x.note >= 0) {
            ASSERT_EQ(y.note, x.note) << i;
            EXPECT_TRUE(!x.accent || y.accent) << i;
            EXPECT_TRUE(!x.vibrato || y.vibrato) << i;
            added += (y.accent && !x.accent) + (y.vibrato && !x.vibrato);
        }
        added += x.note < 0 && y.note >= 0;
    }
    EXPECT_GT(added, 10);
}

// Across 3000 seeds, about 85% start on the root, and about 34% of octave shifts go down.
TEST(Generator, ShapeOfTheLine) {
    // Step 0 holds the root most of the time, downbeats less so, and octave jumps mostly rise.
    int firstIsRoot = 0;
    int up = 0;
    int down = 0;
    const int seeds = 3000;
    for (std::uint32_t seed = 0; seed < static_cast<std::uint32_t>(seeds); ++seed) {
        GenSettings g = withSeed(seed);
        const PatternSteps p = generated(g);
        firstIsRoot += stepAt(p, 0).note == 0;
        for (int i = 0; i < kStepCount; ++i) {
            const int octave = stepAt(p, i).octave;
            up += octave > 0;
            down += octave < 0;
        }
    }
    EXPECT_NEAR(static_cast<double>(firstIsRoot) / seeds, 0.85, 0.02);
    EXPECT_NEAR(static_cast<double>(down) / (up + down), 0.34, 0.02);
}

TEST(Scales, IntervalsOfEachScale) {
    struct Case {
        int type;
        std::vector<int> intervals;
    };
    const std::vector<int> minor = {0, 2, 3, 5, 7, 8, 10};
    const Case cases[] = {
        {0, minor},
        {1, {0, 2, 4, 5, 7, 9, 11}},
        {2, {0, 3, 5, 7, 10}},
        {3, {0, 2, 4, 7, 9}},
        {4, {0, 2, 3, 5, 7, 9, 10}},
        {5, {0, 1, 3, 5, 7, 8, 10}},
        {6, {0, 3, 5, 6, 7, 10}},
        {7, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {-1, minor},
        {8, minor},
        {std::numeric_limits<int>::min(), minor},
    };
    for (const Case& c : cases) {
        std::array<int, kMaxScaleNotes> out{};
        const int count = scaleNotes(c.type, out);
        ASSERT_EQ(count, static_cast<int>(c.intervals.size())) << c.type;
        EXPECT_TRUE(std::equal(c.intervals.begin(), c.intervals.end(), out.begin())) << c.type;
    }
    EXPECT_EQ(kScales[2].label, "Minor Pent");
    EXPECT_EQ(kScales[7].label, "Chromatic");
}

TEST(NextSeed, KnownValues) {
    struct Case {
        std::uint32_t current, salt, max, result;
    };
    const Case cases[] = {
        {0, 0, kGeneratorSeedMax, 0x7EC30957u},
        {1, 2, kGeneratorSeedMax, 0xBA9F65F1u},
        {123456789u, 987654321u, kGeneratorSeedMax, 0xE68B740Fu},
        {5, 7, 100, 0x2A},
        {0, 0, 9, 7},
        {12, 34, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nextGeneratorSeed(c.current, c.salt, c.max), c.result) << c.current;
}

// For small maximums the current seed is chosen inside the range. Each step must change the seed
// without passing the maximum, and with a maximum of 1 it flips between 0 and 1.
TEST(NextSeed, AlwaysMovesAndStaysInRange) {
    for (std::uint32_t max : {1u, 2u, 3u, 10u, 1000u, 0x7FFFFFFFu, kGeneratorSeedMax}) {
        for (std::uint32_t salt = 0; salt < 300; ++salt) {
            const std::uint32_t current = max < 1000 ? salt % (max + 1) : salt * 7919u;
            const std::uint32_t next = nextGeneratorSeed(current, salt, max);
            ASSERT_NE(next, current) << "max " << max << " salt " << salt;
            ASSERT_LE(next, max);
            if (max == 1) {
                ASSERT_EQ(next, 1 - current);
            }
        }
    }
}

// The first argument to generatorSalt separates two presses sharing a timestamp. Two reads of
// monotonicNanoseconds never go backward.
TEST(NextSeed, PressesInTheSameNanosecondStillDiffer) {
    const std::uint64_t now = monotonicNanoseconds();
    EXPECT_NE(generatorSalt(1, now), generatorSalt(2, now));
    EXPECT_NE(nextGeneratorSeed(9, generatorSalt(1, now), kGeneratorSeedMax),
              nextGeneratorSeed(9, generatorSalt(2, now), kGeneratorSeedMax));
    EXPECT_LE(now, monotonicNanoseconds());
}

TEST(SeedValue, RealValueBecomesASeed) {
    struct Case {
        double value;
        std::uint32_t seed;
    };
    // seedFromValue truncates toward zero, so 12345.9 becomes 12345. Values above the top,
    // including infinity, give kGeneratorSeedMax, while negatives and NaN give 0.
    const Case cases[] = {
        {1.0, 1},
        {12345.9, 12345},
        {4294967295.0, kGeneratorSeedMax},
        {1e12, kGeneratorSeedMax},
        {-3.0, 0},
        {std::nan(""), 0},
        {std::numeric_limits<double>::infinity(), kGeneratorSeedMax},
    };
    for (const Case& c : cases)
        EXPECT_EQ(seedFromValue(c.value), c.seed) << c.value;
}

} // namespace
} // namespace mirzobaltek
