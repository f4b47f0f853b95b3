/*
 * Checks the text form of a pattern bank. formatPattern writes each pattern as key = value lines,
 * parsePatternLine applies one key and value to a PatternData, and scanPatternLines feeds a whole
 * text buffer through it line by line. The helpers index the flat bank as pattern * kStepCount +
 * step and split formatted output into lines and cells. The tests pin down key syntax, the meaning
 * of each field's tokens, clamping of chain values and the lines the scanner skips. They also
 * check that formatting and then scanning gives back the same bank and the same text.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pattern/pattern.h"

namespace {

using mirzobaltek::kEmptyStep;
using mirzobaltek::PatternData;
using mirzobaltek::Step;

// Patterns and steps are zero-based here, while keys in the text count patterns from 1, so pattern
// index 11 is written as seq12.
std::uint16_t stepAt(const PatternData& d, int pattern, int step) {
    return d.bank[static_cast<std::size_t>(pattern * mirzobaltek::kStepCount + step)];
}

void setStep(PatternData& d, int pattern, int step, Step s) {
    d.bank[static_cast<std::size_t>(pattern * mirzobaltek::kStepCount + step)] = s.pack();
}

PatternData emptyBank() {
    PatternData d;
    d.bank.fill(kEmptyStep);
    return d;
}

// Splits at each '\n' and drops the separators. A text that starts with '\n' yields an empty first
// line, which is why the expected head below starts with "".
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t lf = text.find('\n', pos);
        lines.push_back(text.substr(pos, lf - pos));
        pos = lf + 1;
    }
    return lines;
}

// Cells of one formatted line: the text after '=' split at blanks.
std::size_t cellCount(const std::string& line) {
    std::size_t count = 0;
    bool inCell = false;
    // Starts just after the first '=' and counts a cell at each switch from blank to non-blank, so
    // "= C   .   D#" gives 3. With no '=' in the line, npos + 1 wraps to 0 and the whole line is
    // scanned.
    for (std::size_t i = line.find('=') + 1; i < line.size(); ++i) {
        if (line[i] != ' ' && !inCell) ++count;
        inCell = line[i] != ' ';
    }
    return count;
}

// Pattern 1 is written even with default chain settings. Pattern 6 gets only chain and repeat
// lines because it has no steps. Pattern 10 gets only its five step lines because its chain values
// keep their defaults.
TEST(PatternText, FormatsPatternOneAlwaysAndOthersOnlyWhenUsed) {
    PatternData d = emptyBank();
    setStep(d, 0, 0, {0, 0, false, false, false});
    setStep(d, 0, 2, {3, 1, false, true, false});
    d.chainRepeat[5] = 3;
    d.chainMode[5] = 3;
    // The only used step of pattern 10 is index 39, so each of its lines holds 40 cells, while
    // pattern 1, used up to index 2, shows 16.
    setStep(d, 9, 39, {11, -2, true, false, true});

    const std::vector<std::string> lines = linesOf(mirzobaltek::formatPattern(d));
    // Keys are padded to 13 characters before '='. Pattern 1 keys carry no number, and later ones
    // carry the one-based index. "seq10_vibrato" fills all 13, so no blank is left before its '='.
    const std::vector<std::string> head = {
        "",
        "# Sequence",
        "# Pattern 1",
        "seq_pitch    = C   .   D#  .   .   .   .   .   .   .   .   .   .   .   .   .",
        "seq_octave   = .   .   +   .   .   .   .   .   .   .   .   .   .   .   .   .",
        "seq_slide    = .   .   .   .   .   .   .   .   .   .   .   .   .   .   .   .",
        "seq_accent   = .   .   x   .   .   .   .   .   .   .   .   .   .   .   .   .",
        "seq_vibrato  = .   .   .   .   .   .   .   .   .   .   .   .   .   .   .   .",
        "seq_chain    = Stay",
        "seq_repeat   = 1",
        "# Pattern 6",
        "seq6_chain   = Random",
        "seq6_repeat  = 3",
        "# Pattern 10",
    };
    // The 14 head lines, plus the five step lines of pattern 10, and nothing after them.
    ASSERT_EQ(lines.size(), head.size() + 5);
    for (std::size_t i = 0; i < head.size(); ++i)
        EXPECT_EQ(lines[i], head[i]);
    EXPECT_EQ(lines[head.size()].substr(0, 15), "seq10_pitch  = ");
    EXPECT_EQ(lines[head.size() + 4].substr(0, 15), "seq10_vibrato= ");
    for (std::size_t i = head.size(); i < lines.size(); ++i)
        EXPECT_EQ(cellCount(lines[i]), 40u);
    // Step 39 has vibrato set, so the last vibrato cell is x.
    EXPECT_TRUE(lines.back().ends_with(" x"));
}

// Pattern numbers in keys are one-based, with leading zeros allowed. seq, seq0 and seq1 all name
// pattern 1, and 65 and above are rejected. Both parts of the key are case-sensitive and must
// match exactly, with no trailing blank.
TEST(PatternText, KeysAddressPatternsAndFields) {
    const struct {
        const char* key;
        bool accepted;
        int pattern;
    } cases[] = {
        {"seq_pitch", true, 0},     {"seq0_pitch", true, 0},     {"seq1_pitch", true, 0},
        {"seq12_accent", true, 11}, {"seq64_vibrato", true, 63}, {"seq0064_slide", true, 63},
        {"seq65_pitch", false, 0},  {"seq100_pitch", false, 0},  {"seqX_pitch", false, 0},
        {"seq_rate", false, 0},     {"seq_steps", false, 0},     {"Seq_pitch", false, 0},
        {"seq_Pitch", false, 0},    {"seq", false, 0},           {"seq_", false, 0},
        {"seq12", false, 0},        {"seq_pitch ", false, 0},    {"xseq_pitch", false, 0},
    };
    for (const auto& c : cases) {
        PatternData d;
        // A rejected key must leave hasSteps false, and an accepted one sets it.
        EXPECT_EQ(mirzobaltek::parsePatternLine(c.key, "x", d), c.accepted) << c.key;
        EXPECT_EQ(d.hasSteps, c.accepted) << c.key;
        if (c.accepted) {
            // The first accepted line empties the bank, so only step 0 of the addressed pattern
            // can differ from kEmptyStep, and the loop keeps the last such pattern. Pitch keys
            // expect 0, the loop's starting value, so they pass whatever "x" does to a pitch.
            int changed = 0;
            for (int p = 0; p < mirzobaltek::kPatternCount; ++p)
                if (stepAt(d, p, 0) != kEmptyStep) changed = p;
            EXPECT_EQ(changed, c.pattern) << c.key;
        }
    }
}

// Each token fills the next step of pattern 1 for one field, with tokens separated by blanks, tabs
// or carriage returns. Pitch takes a letter in either case with an optional sharp. Flats, E#,
// doubled letters and anything else give a rest but still use up a step. Octave reads -2 to 2 from
// signs, digits or repeated + and -, and anything else gives 0. Slide is off only for -, ., 0 and
// _.
TEST(PatternText, CellTokensSetOneFieldEach) {
    const struct {
        const char* field;
        const char* tokens;
        std::vector<int> values; // note, octave or flag per step
    } cases[] = {
        {"pitch", "c db e# C# a# b - . X ? cc", {0, -1, -1, 1, 10, 11, -1, -1, -1, -1, -1}},
        {"pitch", "G\tA \r F#", {7, 9, 6}},
        {"octave",
         "-- -2 -1 - + +1 1 ++ +2 2 . 0 3 +++",
         {-2, -2, -1, -1, 1, 1, 1, 2, 2, 2, 0, 0, 0, 0}},
        {"slide", "- . 0 _ x 1 -- on __", {0, 0, 0, 0, 1, 1, 1, 1, 1}},
        {"accent", "x", {1}},
        {"vibrato", "v .", {1, 0}},
    };
    for (const auto& c : cases) {
        PatternData d;
        ASSERT_TRUE(mirzobaltek::parsePatternLine(std::string("seq_") + c.field, c.tokens, d));
        for (std::size_t s = 0; s < c.values.size(); ++s) {
            const Step step = Step::unpack(stepAt(d, 0, static_cast<int>(s)));
            const int got = c.field[0] == 'p'   ? step.note
                            : c.field[0] == 'o' ? step.octave
                            : c.field[0] == 's' ? step.slide
                            : c.field[0] == 'a' ? step.accent
                                                : step.vibrato;
            EXPECT_EQ(got, c.values[s]) << c.field << " token " << s;
        }
        // The step after the last token stays empty, so a line writes only as many steps as it has
        // tokens.
        EXPECT_EQ(stepAt(d, 0, static_cast<int>(c.values.size())), kEmptyStep) << c.field;
    }
}

// The bank starts filled with 0x0155, and none of that survives. The first accepted line clears
// every pattern, and later lines change only their own field in the steps they reach.
TEST(PatternText, LinesChangeOnlyTheirFieldAndTheFirstLineClearsTheBank) {
    PatternData d;
    d.bank.fill(0x0155);
    std::string many;
    // 140 tokens are at least as many as one pattern holds. Pattern 3 staying empty shows the
    // surplus is dropped instead of running into the next pattern.
    for (int i = 0; i < 140; ++i)
        many += "C ";
    ASSERT_TRUE(mirzobaltek::parsePatternLine("seq5_accent", "x", d));
    ASSERT_TRUE(mirzobaltek::parsePatternLine("seq5_pitch", "D", d));
    ASSERT_TRUE(mirzobaltek::parsePatternLine("seq2_pitch", many, d));
    ASSERT_TRUE(mirzobaltek::parsePatternLine("seq2_octave", "+", d));
    EXPECT_FALSE(d.hasChain);

    // The accent from the first line survives the later pitch line on the same step, and D is note
    // 2.
    Step five{2, 0, false, true, false};
    Step two{0, 1, false, false, false};
    for (int p = 0; p < mirzobaltek::kPatternCount; ++p) {
        for (int s = 0; s < mirzobaltek::kStepCount; ++s) {
            std::uint16_t want = kEmptyStep;
            if (p == 4 && s == 0) want = five.pack();
            // The + octave touches only step 0 of pattern 2, and its other steps keep the C from
            // the long line.
            if (p == 1) want = s == 0 ? two.pack() : Step{0, 0, false, false, false}.pack();
            ASSERT_EQ(stepAt(d, p, s), want) << p << " " << s;
        }
    }

    PatternData only;
    ASSERT_TRUE(mirzobaltek::parsePatternLine("seq5_accent", "x", only));
    // Alone on a fresh PatternData, the accent line still clears first. The result is an empty
    // step with only the accent bit 0x0040 added.
    EXPECT_EQ(stepAt(only, 4, 0), kEmptyStep | 0x0040);
}

// Repeat is read as a leading number clamped to 1..256, so 999 gives 256 and "12 times" gives 12.
// Negative numbers, non-numbers and values too big for an int end at the limits. Chain labels
// ignore case, and an unknown label or a number gives mode 0. Either key is accepted and sets
// hasChain even when its value is not understood, and the other chain value keeps its default.
TEST(PatternText, ChainLinesClampAndMatchLabels) {
    const struct {
        const char* key;
        const char* value;
        int mode;
        int repeat;
    } cases[] = {
        {"seq_repeat", "0", 0, 1},         {"seq_repeat", "999", 0, 256},
        {"seq_repeat", "12 times", 0, 12}, {"seq_repeat", "-4", 0, 1},
        {"seq_repeat", "many", 0, 1},      {"seq_repeat", "99999999999999999999", 0, 256},
        {"seq_chain", "random", 3, 1},     {"seq_chain", "NEXT", 1, 1},
        {"seq_chain", "Sideways", 0, 1},   {"seq_chain", "2", 0, 1},
    };
    for (const auto& c : cases) {
        PatternData d;
        ASSERT_TRUE(mirzobaltek::parsePatternLine(c.key, c.value, d));
        EXPECT_TRUE(d.hasChain);
        EXPECT_EQ(d.chainMode[0], c.mode) << c.key << " = " << c.value;
        EXPECT_EQ(d.chainRepeat[0], c.repeat) << c.key << " = " << c.value;
    }
}

// Lines starting with # or ; are skipped, and a line without '=' is ignored. Blanks around key and
// value and a trailing CR are trimmed. Keys that parsePatternLine rejects are passed over. The
// last line needs no newline, and "first" sets mode 2.
TEST(PatternText, ScannerReadsOnlyPatternLines) {
    const std::string text = "name = x\r\n"
                             "# seq_pitch = D\n"
                             "; seq3_pitch = D\n"
                             "seq_pitch C\n"
                             "  seq2_pitch\t=  E  F  \r\n"
                             "seq_rate = 1/8\n"
                             "seq2_chain = first";
    PatternData d;
    mirzobaltek::scanPatternLines(text.data(), text.size(), d);
    EXPECT_TRUE(d.hasSteps);
    // Patterns 1 and 3 stay empty, because the commented lines and the line without '=' wrote
    // nothing.
    EXPECT_EQ(stepAt(d, 0, 0), kEmptyStep);
    EXPECT_EQ(stepAt(d, 2, 0), kEmptyStep);
    EXPECT_EQ(Step::unpack(stepAt(d, 1, 0)).note, 4);
    EXPECT_EQ(Step::unpack(stepAt(d, 1, 1)).note, 5);
    EXPECT_EQ(d.chainMode[1], 2);

    PatternData none;
    // A null buffer is ignored whatever the length. The junk below holds NULs, high bytes and a
    // line with an empty key, and none of it counts.
    mirzobaltek::scanPatternLines(nullptr, 10, none);
    const std::string junk("\0\xff=\n=seq_pitch\n\xfe\xfe", 15);
    mirzobaltek::scanPatternLines(junk.data(), junk.size(), none);
    EXPECT_FALSE(none.hasSteps);
    // The chain values are untouched too, so repeat keeps its default of 1.
    EXPECT_EQ(none.chainRepeat[63], 1);
}

TEST(PatternText, FormatThenScanReproducesTheBank) {
    PatternData d = emptyBank();
    d.hasSteps = true;
    d.hasChain = true;
    // A seeded linear congruential generator fills every third pattern with 1 to 128 random steps
    // and random chain values, so failures repeat.
    std::uint32_t x = 12345;
    auto next = [&x] { return x = x * 1664525u + 1013904223u, x >> 8; };
    for (int p = 0; p < mirzobaltek::kPatternCount; p += 3) {
        const int length = 1 + static_cast<int>(next() % 128);
        for (int s = 0; s < length; ++s)
            setStep(d, p, s,
                    {static_cast<int>(next() % 13) - 1, static_cast<int>(next() % 5) - 2,
                     next() % 2 == 0, next() % 2 == 0, next() % 4 == 0});
        d.chainMode[static_cast<std::size_t>(p)] = static_cast<int>(next() % 4);
        d.chainRepeat[static_cast<std::size_t>(p)] = 1 + static_cast<int>(next() % 256);
    }
    const std::string text = mirzobaltek::formatPattern(d);
    PatternData back;
    mirzobaltek::scanPatternLines(text.data(), text.size(), back);
    for (std::size_t i = 0; i < d.bank.size(); ++i) {
        // Bare rests may differ only in bit 4. A rest with octave -1 packs to 0x0000 and one with
        // octave 0 packs to 0x0010, and the test accepts either in place of the other. Every other
        // value must match exactly.
        const bool bothEmpty = (d.bank[i] & 0xFFEF) == 0 && (back.bank[i] & 0xFFEF) == 0;
        ASSERT_TRUE(bothEmpty || d.bank[i] == back.bank[i]) << i;
    }
    EXPECT_EQ(back.chainMode, d.chainMode);
    EXPECT_EQ(back.chainRepeat, d.chainRepeat);
    // Formatting the scanned bank gives the same text, so the format is stable over a round trip.
    EXPECT_EQ(mirzobaltek::formatPattern(back), text);
}

} // namespace
