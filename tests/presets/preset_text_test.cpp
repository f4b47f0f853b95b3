/*
 * Tests the text form of presets without touching disk: number formatting, the whitespace helpers,
 * line-by-line parsing into PresetData and formatting back. Parsing goes through the instrument's
 * context. Expected values are given as real values and turned into stored parameter values by
 * plainOf, so they follow the parameter table. Round trips check that every field survives
 * formatting and parsing, that values stay within the written precision, and that formatting again
 * gives identical text. A comma-decimal locale fixture checks that numbers still read and write
 * with a point.
 */
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "params/param_table.h"
#include "preset_test_support.h"
#include "presets/core/preset_text.h"
#include "presets/instrument_presets.h"

namespace {

using plugincore::PresetData;
using plugincore::PresetValue;

const plugincore::PresetContext& ctx() {
    return mirzobaltek::presetContext();
}

// Maps a real value, such as 500 for cutoff, to the stored parameter value through the parameter's
// own description.
double plainOf(uint32_t id, double real) {
    return plugincore::realToParam(*mirzobaltek::paramById(id), real);
}

// Passes pointer and size, so the text may contain any bytes, including NUL.
bool parse(const std::string& text, PresetData& data, std::string& error) {
    return plugincore::parsePreset(ctx(), text.data(), text.size(), data, error);
}

// The plain value the preset ends up with for a key, or NaN when the key set nothing.
double lastValueOf(const PresetData& data, uint32_t id) {
    // Keeps the last match, so a key given twice yields the later line's value; NaN stays only
    // when no entry has the id.
    double v = std::numeric_limits<double>::quiet_NaN();
    for (const PresetValue& pv : data.values)
        if (pv.id == id) v = pv.value;
    return v;
}

// The cases fix rounding at both ends. 9.996 becomes "10", 123.6 becomes "124" and 12.05 becomes
// "12.1". 0.0004 falls to "0", while -0.0004 keeps its sign as "-0" and negative zero itself
// prints "0". Large whole numbers such as 1e20 are written in full, with no exponent.
TEST(PresetNumbers, FormatNumberGivesTheShortestReadableText) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.35, "0.35"},
        {0.7, "0.7"},
        {66.7, "66.7"},
        {2.5, "2.5"},
        {9.996, "10"},
        {0.0004, "0"},
        {-0.0004, "-0"},
        {380, "380"},
        {-7, "-7"},
        {0.0, "0"},
        {-0.0, "0"},
        {123.6, "124"},
        {4294967295.0, "4294967295"},
        {1e20, "100000000000000000000"},
        {0.125, "0.125"},
        {-1.0 / 3.0, "-0.333"},
        {12.05, "12.1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plugincore::formatNumber(c.value), c.text) << c.value;
}

// trim strips only spaces, tabs, CR and LF at the ends, so vertical tab and form feed survive.
// oneLine trims the same way and then turns each inner CR, LF or tab into one space, so "a\r\n\tb"
// becomes "a", three spaces, "b".
TEST(PresetNumbers, TrimAndOneLineTouchOnlyBlanksTabsAndLineBreaks) {
    const struct {
        const char* in;
        const char* trimmed;
        const char* oneLine;
    } cases[] = {
        {"  a b \t\r\n", "a b", "a b"},         {"\vx\f", "\vx\f", "\vx\f"},
        {"line\none", "line\none", "line one"}, {"\t\r\n", "", ""},
        {"a\r\n\tb", "a\r\n\tb", "a   b"},
    };
    for (const auto& c : cases) {
        std::string s = c.in;
        plugincore::trim(s);
        EXPECT_EQ(s, c.trimmed);
        EXPECT_EQ(plugincore::oneLine(c.in), c.oneLine);
    }
}

// Blank lines, lines starting with # or ;, and a line with an empty key add nothing, so such texts
// count as empty. Line numbers count every line, blank and comment lines included, and a CR LF
// pair counts as one line break.
TEST(PresetParse, ReportsEveryErrorWithItsMessage) {
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {"", "preset is empty"},
        {"# only a comment\n\n; another\n", "preset is empty"},
        {"= 5\n", "preset is empty"},
        {"name = a\n\n# c\nbroken line\n", "line 4: expected 'key = value'"},
        {"\r\n  \t\nx", "line 3: expected 'key = value'"},
    };
    for (const auto& c : cases) {
        PresetData data;
        data.name = "stale";
        std::string error;
        EXPECT_FALSE(parse(c.text, data, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }

    // A null buffer fails with its own message before any field is written, so the old name
    // survives.
    PresetData kept;
    kept.name = "untouched";
    std::string error;
    EXPECT_FALSE(plugincore::parsePreset(ctx(), nullptr, 5, kept, error));
    EXPECT_EQ(error, "no preset data");
    EXPECT_EQ(kept.name, "untouched");

    // Parsing stops at the first bad line, but fields set by earlier lines stay in data; the
    // second name line is never reached.
    PresetData partial;
    EXPECT_FALSE(parse("name = first\nauthor = me\nnot a line\nname = second\n", partial, error));
    EXPECT_EQ(partial.name, "first");
    EXPECT_EQ(partial.author, "me");
}

// Enum keys take a choice name in any letter case or an index, and index 7 clamps to 1. "1/8"
// selects seq_rate choice 4. Numbers clamp into range, even infinities, and a trailing "dB" is
// accepted. Hex floats are read. Unparsable text, NaN and an empty value set nothing. Keys are
// case-sensitive, so "Cutoff" is ignored.
TEST(PresetParse, ReadsParameterValuesAndClampsThem) {
    using namespace mirzobaltek;
    const struct {
        const char* line;
        uint32_t id;
        double plain; // NaN: the line sets nothing
    } cases[] = {
        {"waveform = square", kParamWaveform, 1},
        {"waveform = SAWTOOTH", kParamWaveform, 0},
        {"waveform = 1", kParamWaveform, 1},
        {"waveform = 7", kParamWaveform, 1},
        {"seq_rate = 1/8", kParamSeqRate, 4},
        {"cutoff = 99999", kParamCutoff, 1.0},
        {"cutoff = 0", kParamCutoff, 0.0},
        {"cutoff = -5", kParamCutoff, 0.0},
        {"cutoff = 500", kParamCutoff, plainOf(kParamCutoff, 500)},
        {"volume = -7 dB", kParamVolume, -7},
        {"volume = loud", kParamVolume, NAN},
        {"volume = nan", kParamVolume, NAN},
        {"volume = inf", kParamVolume, 0},
        {"volume = -1e999", kParamVolume, -60},
        {"resonance = 0x1p-1", kParamResonance, 0.5},
        {"resonance =", kParamResonance, NAN},
        {"rand_seed = 4294967295", kParamRandSeed, 4294967295.0},
        {"Cutoff = 100", kParamCutoff, NAN},
    };
    for (const auto& c : cases) {
        PresetData data;
        std::string error;
        ASSERT_TRUE(parse(std::string(c.line) + "\n", data, error)) << c.line << ": " << error;
        const double got = lastValueOf(data, c.id);
        // A NaN expectation means no entry at all may appear, and NaN never compares equal, so
        // this checks for an empty values list instead.
        if (std::isnan(c.plain))
            EXPECT_TRUE(data.values.empty()) << c.line;
        else
            EXPECT_NEAR(got, c.plain, 1e-12) << c.line;
        for (const PresetValue& v : data.values)
            EXPECT_TRUE(std::isfinite(v.value)) << c.line;
    }
}

// Foreign header keys are skipped without error. The name keeps everything after the first '=', so
// "a=b=c" survives. features and tags both add trimmed, comma-separated items and drop empty ones.
// seq_pitch adds no parameter entry. The final line counts even without a newline, CR LF endings
// are accepted, and the repeated cutoff gives two entries in file order.
TEST(PresetParse, ReadsDescriptiveFieldsAndSkipsForeignKeys) {
    const std::string text = "# MirzoBaltek preset\r\n"
                             "format = 99\r\n"
                             "mirzobaltek_version = 3\n"
                             "name = a=b=c\n"
                             "creator = Someone\n"
                             "author = Someone Else\n"
                             "description =   free text, with commas  \n"
                             "features = bass, , acid ,squelch\n"
                             "tags = dark\n"
                             "seq_pitch = C D E\n"
                             "seq_rate = 1/32\n"
                             "cutoff = 100\n"
                             "cutoff = 200";
    PresetData data;
    std::string error;
    ASSERT_TRUE(parse(text, data, error)) << error;
    EXPECT_EQ(data.name, "a=b=c");
    EXPECT_EQ(data.author, "Someone Else");
    EXPECT_EQ(data.description, "free text, with commas");
    EXPECT_EQ(data.features, (std::vector<std::string>{"bass", "acid", "squelch", "dark"}));
    ASSERT_EQ(data.values.size(), 3u);
    EXPECT_EQ(data.values[0].id, mirzobaltek::kParamSeqRate);
    EXPECT_EQ(data.values[1].id, mirzobaltek::kParamCutoff);
    EXPECT_EQ(data.values[2].id, mirzobaltek::kParamCutoff);
    EXPECT_NEAR(data.values[2].value, plainOf(mirzobaltek::kParamCutoff, 200), 1e-12);
}

// The formatted text puts the header first, then name, author and features, each flattened to one
// line and trimmed. Parameters follow, grouped under section comments in table order rather than
// the order of data.values. Enum values are written by name. Of the two cutoff entries only the
// first, 380, appears. Empty fields are left out, as the bare case shows.
TEST(PresetFormat, WritesHeaderFieldsAndGroupsInTableOrder) {
    using namespace mirzobaltek;
    PresetData data;
    data.name = "Two\nLines";
    data.author = "Me";
    data.features = {"acid", "\tbass"};
    data.values = {
        {kParamPattern, 3},   {kParamCutoff, plainOf(kParamCutoff, 380)},
        {kParamWaveform, 1},  {kParamVolume, -7},
        {kParamCutoff, 0.9},  {kParamMode, 1},
        {kParamRandScale, 9}, {kParamResonance, 0.35},
    };
    EXPECT_EQ(formatPreset(data), "# MirzoBaltek preset\n"
                                  "format = 1\n"
                                  "name = Two Lines\n"
                                  "author = Me\n"
                                  "features = acid, bass\n"
                                  "\n# VCO\n"
                                  "waveform = Square\n"
                                  "\n# VCF\n"
                                  "cutoff = 380\n"
                                  "resonance = 0.35\n"
                                  "\n# Output\n"
                                  "volume = -7\n"
                                  "\n# Sequencer\n"
                                  "mode = Sequencer\n"
                                  "pattern = 3\n"
                                  "\n# Generator\n"
                                  "rand_scale = 9\n");

    PresetData bare;
    bare.description = "Only this.";
    EXPECT_EQ(formatPreset(bare), "# MirzoBaltek preset\nformat = 1\ndescription = Only this.\n");
}

// Every parameter at several values: parsing the text gives the same fields, the same real value
// up to the written precision, and formatting again gives the same text.
TEST(PresetFormat, RoundTripsEveryParameter) {
    // The fixed seed makes failures reproducible. Round 0 puts every parameter at its minimum,
    // round 1 at its maximum, and the other rounds at random points in between.
    std::mt19937 rng(1234);
    for (int round = 0; round < 6; ++round) {
        PresetData data;
        data.name = "Round " + std::to_string(round);
        data.author = "Tester";
        data.description = "Every parameter once.";
        data.features = {"bass", "acid"};
        for (uint32_t id = 0; id < mirzobaltek::kParamCount; ++id) {
            const plugincore::ParamDesc& d = *mirzobaltek::paramById(id);
            const double fraction = round == 0   ? 0.0
                                    : round == 1 ? 1.0
                                                 : std::uniform_real_distribution<>(0, 1)(rng);
            data.values.push_back({id, d.minValue + fraction * (d.maxValue - d.minValue)});
        }
        const std::string text = mirzobaltek::formatPreset(data);
        PresetData back;
        std::string error;
        ASSERT_TRUE(parse(text, back, error)) << error;
        EXPECT_EQ(back.name, data.name);
        EXPECT_EQ(back.author, data.author);
        EXPECT_EQ(back.description, data.description);
        EXPECT_EQ(back.features, data.features);
        ASSERT_EQ(back.values.size(), data.values.size());
        for (const PresetValue& v : data.values) {
            const plugincore::ParamDesc& d = *mirzobaltek::paramById(v.id);
            const double want = plugincore::paramToReal(d, v.value);
            const double got = plugincore::paramToReal(d, lastValueOf(back, v.id));
            // The tolerance is 0.0005 absolute or 0.5% of the real value, whichever is larger,
            // plus 1e-9 of slack, which covers the rounding done when the value is written as
            // text.
            EXPECT_NEAR(got, want, std::max(0.0005, 0.005 * std::fabs(want)) + 1e-9) << d.key;
        }
        // The text must come out byte for byte the same on the second pass, so rounding is stable
        // after one trip.
        EXPECT_EQ(mirzobaltek::formatPreset(back), text);
    }
}

using presets_test::CommaLocale;

// Runs with the process and C++ global locale using a comma decimal point. Formatting must still
// write "0.35" and parsing must still read "66.7" as 66.7, and the formatted text must keep the
// point.
TEST_F(CommaLocale, NumbersStayWithADecimalPoint) {
    EXPECT_EQ(plugincore::formatNumber(0.35), "0.35");
    EXPECT_EQ(plugincore::formatNumber(-7.25), "-7.25");
    PresetData data;
    std::string error;
    ASSERT_TRUE(parse("resonance = 0.35\nvolume = -7.5\nswing = 66.7\n", data, error)) << error;
    EXPECT_DOUBLE_EQ(lastValueOf(data, mirzobaltek::kParamResonance), 0.35);
    EXPECT_DOUBLE_EQ(lastValueOf(data, mirzobaltek::kParamVolume), -7.5);
    EXPECT_DOUBLE_EQ(lastValueOf(data, mirzobaltek::kParamSwing), 66.7);
    EXPECT_NE(mirzobaltek::formatPreset(data).find("swing = 66.7\n"), std::string::npos);
}

} // namespace
