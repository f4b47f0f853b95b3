#include "interchange/patternimport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "params/param_table.h"
#include "pattern/steps.h"
#include "presets/instrument_presets.h"
#include "presets/preset_test_support.h"

namespace mirzobaltek {
namespace {

struct Parsed {
    bool ok = false;
    std::string error;
    AblImport result;
};

Parsed parse(const std::string& text, const std::string& name = "Bass") {
    Parsed r;
    r.ok = parseAblPattern(text.data(), text.size(), name, r.result, r.error);
    return r;
}

std::optional<double> valueOf(const plugincore::PresetData& preset, std::uint32_t id) {
    for (const auto& v : preset.values)
        if (v.id == id) return v.value;
    return std::nullopt;
}

// The key a step plays (MIDI numbering, before the pattern octave is undone), -1 for a rest.
int keyOf(const AblImport& imp, int pattern, int step) {
    const Step s = Step::unpack(imp.data.bank[pattern * kStepCount + step]);
    const int shift = static_cast<int>(valueOf(imp.preset, kParamPatternOctave).value_or(-99));
    return s.note < 0 ? -1 : 36 + s.note + 12 * (s.octave + shift);
}

Step stepOf(const AblImport& imp, int pattern, int step) {
    return Step::unpack(imp.data.bank[pattern * kStepCount + step]);
}

// Pattern lengths are not stored in the bank; count up to the last step that is not empty.
int usedLength(const AblImport& imp, int pattern) {
    int length = 0;
    for (int i = 0; i < kStepCount; ++i)
        if (imp.data.bank[pattern * kStepCount + i] != kEmptyStep) length = i + 1;
    return length;
}

std::string repeatLine(const std::string& line, int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += line + "\n";
    return text;
}

TEST(AblTextImport, MetaTagLinesSeparatePatterns) {
    const std::string two = "; Meta tag 1\nC-3 1 0 0\nD-3 1 0 0\nE-3 1 0 0\n"
                            "; Meta tag 2\nF-3 1 0 0\nG-3 1 0 0\n";
    for (const std::string& text : {two, two + "; Meta tag 3\n", two + ";Meta tag\n\n\n"}) {
        const Parsed r = parse(text);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.result.patternCount, 2);
        EXPECT_EQ(r.result.maxLength, 3);
        EXPECT_EQ(keyOf(r.result, 0, 2), 40);
        EXPECT_EQ(keyOf(r.result, 1, 0), 41);
        EXPECT_EQ(keyOf(r.result, 1, 1), 43);
        EXPECT_EQ(valueOf(r.result.preset, kParamSeqSteps), 3);
    }
    // Steps before the first tag make a pattern of their own; an empty one between stays.
    const Parsed r = parse("C-3 1 0 0\n; Meta tag\n; Meta tag\nD-3 1 0 0\n");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.result.patternCount, 3);
    EXPECT_EQ(usedLength(r.result, 1), 0);
    EXPECT_EQ(keyOf(r.result, 2, 0), 38);
}

TEST(AblTextImport, StepLines) {
    const struct {
        std::string line;
        bool isStep;
        int key;
        bool slide, accent;
    } cases[] = {
        {"C#2 1 0 1", true, 25, false, true},
        {"c-3 0 1 1", true, -1, true, true},
        {"H-2 1 0 0", true, -1, false, false},
        {"A#2 1 0 0", true, 34, false, false},
        {"C-3 1 0 0", true, 36, false, false},
        {"g#9 1 1 1", true, 116, true, true},
        {"B-9 1 0 0", true, 119, false, false},
        {"C--1 1 0 0", true, -1, false, false},
        {"C-10 1 0 0", true, -1, false, false},
        {"C-3x 00 x 1", true, 36, true, true},
        {"C- 1 0 0", true, -1, false, false},
        {"Cb3 1 0 0", true, -1, false, false},
        {"C-3 1 0 0  \r", true, 36, false, false},
        {"C-3\t1\t0\t1\t", true, 36, false, true},
        {"12 0 1 0 0 1", true, 60, false, false},
        {"12 1 1 0 0 1", true, 48, false, false},
        {"12 1 0 0 0 1", true, 36, false, false},
        {"-5 0 0 1 1 1", true, 31, true, true},
        {"12 0 0 1 1 0", true, -1, true, true},
        {"12abc 0 0 0 0 1", true, 48, false, false},
        {"x 0 0 0 0 1", false, 0, false, false},
        {"C-3 1 0 0 0", false, 0, false, false},
        {"C-3 1 0", false, 0, false, false},
        {"12 0 0 0 0 1 0", false, 0, false, false},
        // A blank before the semicolon: not a comment, four tokens make a step.
        {" ; Meta tag x", true, -1, true, true},
    };
    for (const auto& c : cases) {
        // A step stands alone (so that its octave is never pulled into range); a line that is
        // no step is followed by one that is.
        const Parsed r = parse(c.isStep ? c.line : c.line + "\nD-3 1 0 0\n");
        ASSERT_TRUE(r.ok) << c.line << ": " << r.error;
        if (!c.isStep) {
            EXPECT_EQ(r.result.maxLength, 1) << c.line;
            EXPECT_EQ(keyOf(r.result, 0, 0), 38) << c.line;
            continue;
        }
        EXPECT_EQ(r.result.patternCount, 1) << c.line;
        EXPECT_EQ(r.result.maxLength, 1) << c.line;
        EXPECT_EQ(keyOf(r.result, 0, 0), c.key) << c.line;
        EXPECT_EQ(stepOf(r.result, 0, 0).slide, c.slide) << c.line;
        EXPECT_EQ(stepOf(r.result, 0, 0).accent, c.accent) << c.line;
        EXPECT_FALSE(stepOf(r.result, 0, 0).vibrato) << c.line;
    }
}

TEST(AblTextImport, APatternTakesAtMost128Steps) {
    const Parsed r = parse(repeatLine("C-3 1 0 0", 129) + "E-3 1 0 0\n; Meta tag\nD-3 1 0 0\n");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.result.patternCount, 2);
    EXPECT_EQ(r.result.maxLength, 128);
    EXPECT_EQ(keyOf(r.result, 0, 127), 36); // the 129th and 130th lines were dropped
    EXPECT_EQ(keyOf(r.result, 1, 0), 38);
}

TEST(AblTextImport, PatternsBeyondSixtyFourStillCountForTheEmptyOnes) {
    const std::string first = "C-3 1 0 0\n";
    const std::string tags = repeatLine("; Meta tag", 69);
    // The 70th pattern holds a step: the empty ones before it are not trailing, 64 are kept.
    const Parsed kept = parse(first + tags + "D-3 1 0 0\n");
    ASSERT_TRUE(kept.ok) << kept.error;
    EXPECT_EQ(kept.result.patternCount, 64);
    EXPECT_EQ(kept.result.maxLength, 1);
    // Nothing after the first pattern: every other one is a trailing empty pattern.
    const Parsed single = parse(first + tags + repeatLine("; Meta tag", 100000));
    ASSERT_TRUE(single.ok) << single.error;
    EXPECT_EQ(single.result.patternCount, 1);
}

TEST(AblTextImport, CommentKnobs) {
    const struct {
        std::string comment;
        std::uint32_t id;
        std::optional<double> value;
    } cases[] = {
        {"; Cutoff: 0.42 Decay: 0.3", kParamCutoff, 0.42},
        {"; Cutoff: 0.42 Decay: 0.3", kParamDecay, 0.3},
        {";cutoff: 0.9", kParamCutoff, std::nullopt},
        {"; Cutoff: x", kParamCutoff, std::nullopt},
        {"; Cutoff:0.4", kParamCutoff, std::nullopt},
        {"; Cutoff: 0.5abc", kParamCutoff, 0.5},
        {"; : 0.5 Cutoff:", kParamCutoff, std::nullopt},
        {"; Resonance: 2", kParamResonance, 1},
        {"; Volume: 0.75", kParamVolume, -6},
        {"; TUNE: 0.5", kParamTuning, 0},
        {"; Waveform: 0.5", kParamWaveform, 1},
        {"; Distort: 0.25", kParamDistMix, 0.25},
        {"; Tune: 0.1 Tuning: 0.9", kParamTuning, 560},
        {"; Tuning: 0.9 Tune: 0.1", kParamTuning, -560},
        {"; Cutoff: 0.2\n; Cutoff: 0.7", kParamCutoff, 0.7},
        {"; Sustain: 0.5", kParamAmpSustain, std::nullopt},
    };
    for (const auto& c : cases) {
        const Parsed r = parse(c.comment + "\nC-3 1 0 0\n");
        ASSERT_TRUE(r.ok) << c.comment << ": " << r.error;
        const std::optional<double> got = valueOf(r.result.preset, c.id);
        ASSERT_EQ(got.has_value(), c.value.has_value()) << c.comment;
        if (c.value) {
            EXPECT_NEAR(*got, *c.value, 1e-9) << c.comment;
        }
    }
}

TEST(AblTextImport, PresetFields) {
    const Parsed r = parse("; Cutoff: 0.3\nC-3 1 0 0\n", "Loop One");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.result.preset.name, "Loop One");
    EXPECT_EQ(r.result.preset.author, "Imported");
    EXPECT_EQ(r.result.preset.description.rfind("Imported from an ABL text pattern file.", 0), 0u);
    EXPECT_EQ(valueOf(r.result.preset, kParamMode), 1);
    EXPECT_EQ(valueOf(r.result.preset, kParamPatternOctave), 0);
    EXPECT_TRUE(r.result.data.hasSteps);
    EXPECT_FALSE(r.result.data.hasChain);
}

std::string xmlPatch(const std::vector<std::pair<std::string, std::string>>& properties) {
    std::string text = "<?xml version=\"1.0\"?>\n<patch>\n";
    for (const auto& [name, value] : properties)
        text += "  <param property=\"" + name + "\">" + value + "</param>\n";
    return text + "</patch>\n";
}

std::vector<std::pair<std::string, std::string>> pitches(int count) {
    std::vector<std::pair<std::string, std::string>> p;
    for (int i = 0; i < count; ++i)
        p.push_back({"dpitch" + std::to_string(i), std::to_string(i % 12)});
    return p;
}

TEST(AblXmlImport, PatternLength) {
    auto with = [](std::vector<std::pair<std::string, std::string>> p,
                   const std::pair<std::string, std::string>& extra) {
        p.push_back(extra);
        return p;
    };
    const struct {
        const char* what;
        std::string text;
        int length; // 0: the XML error
    } cases[] = {
        {"steps 0 to 15", xmlPatch(pitches(16)), 16},
        {"length 8", xmlPatch(with(pitches(16), {"dPatternLength", "8"})), 8},
        {"length 7.5 rounds up", xmlPatch(with(pitches(16), {"dpatternlength", "7.5"})), 8},
        {"length 300", xmlPatch(with(pitches(16), {"dpatternlength", "300"})), 128},
        {"length 0 falls back", xmlPatch(with(pitches(4), {"dpatternlength", "0"})), 4},
        {"length alone", xmlPatch({{"dpatternlength", "5"}}), 5},
        {"length 0 and no step", xmlPatch({{"dpatternlength", "0"}}), 0},
        {"nothing at all", xmlPatch({{"cutoff", "0.5"}}), 0},
        {"dpitch128 is a knob", xmlPatch({{"dpitch3", "5"}, {"dpitch128", "7"}}), 4},
        {"a prefix alone is a knob", xmlPatch({{"dpitch", "5"}, {"dpitch1", "0"}}), 2},
        {"digits then letters is a knob", xmlPatch({{"dpitch9x", "5"}, {"dpitch1", "0"}}), 2},
        {"dup127", xmlPatch({{"dup127", "1"}}), 128},
        {"huge step number", xmlPatch({{"dgate99999999999999999999", "1"}, {"dpitch0", "0"}}), 1},
        {"a value that is no number", xmlPatch({{"dpitch9", "high"}, {"dpitch1", "0"}}), 2},
        {"no closing quote", "<patch><p property=\"dpitch5>3</p></patch>", 0},
        {"no closing tag", "<patch><p property=\"dpitch5\">3", 0},
        {"length not a number", xmlPatch({{"dpatternlength", "nan"}}), 0},
    };
    for (const auto& c : cases) {
        const Parsed r = parse(c.text);
        if (c.length == 0) {
            EXPECT_FALSE(r.ok) << c.what;
            EXPECT_EQ(r.error, "That XML patch has no pattern in it.") << c.what;
            EXPECT_EQ(r.result.patternCount, 0) << c.what;
            continue;
        }
        ASSERT_TRUE(r.ok) << c.what << ": " << r.error;
        EXPECT_EQ(r.result.maxLength, c.length) << c.what;
        EXPECT_EQ(valueOf(r.result.preset, kParamSeqSteps), c.length) << c.what;
    }
}

TEST(AblXmlImport, StepProperties) {
    const Parsed r = parse(xmlPatch({
        {"dPatternLength", "6"},
        {"dpitch0", "2.5"},
        {"dpitch1", " 7 "},
        {"dup1", "1"},
        {"dpitch2", "7"},
        {"ddown2", "0.5"},
        {"DSlide2", "1"},
        {"DAccent3", "2"},
        {"DGate3", "0"},
        {"dgate4", "1"},
        {"dpitch5", "-2.5"},
    }));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.result.maxLength, 6);
    EXPECT_EQ(keyOf(r.result, 0, 0), 39); // 2.5 rounds away from zero
    EXPECT_EQ(keyOf(r.result, 0, 1), 55);
    EXPECT_EQ(keyOf(r.result, 0, 2), 31);
    EXPECT_TRUE(stepOf(r.result, 0, 2).slide);
    EXPECT_EQ(keyOf(r.result, 0, 3), -1); // gate 0
    EXPECT_TRUE(stepOf(r.result, 0, 3).accent);
    EXPECT_EQ(keyOf(r.result, 0, 4), 36); // nothing but a gate: key 36
    EXPECT_EQ(keyOf(r.result, 0, 5), 33);
}

TEST(AblXmlImport, OtherPropertiesAreKnobs) {
    const Parsed r = parse(
        xmlPatch({{"Cutoff", "0.25"}, {"volume", "1.0"}, {"dpitch0", "0"}, {"Resonance", "-1"}}));
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(valueOf(r.result.preset, kParamCutoff), 0.25);
    EXPECT_NEAR(*valueOf(r.result.preset, kParamVolume), -3.5012, 1e-3);
    EXPECT_EQ(valueOf(r.result.preset, kParamResonance), 0);
    EXPECT_EQ(r.result.preset.description.rfind("Imported from an ABL text pattern file.", 0), 0u);
}

TEST(AblKnobs, MapKnobsOntoParameters) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        std::string name;
        double value;
        std::uint32_t id;
        double expected;
    } cases[] = {
        {"volume", 0.75, kParamVolume, -6},
        {"volume", 1.0, kParamVolume, 20 * std::log10(1 / 0.75) - 6},
        {"volume", 0, kParamVolume, -60},
        {"volume", -3, kParamVolume, -60},
        {"volume", 1e-6, kParamVolume, -60},
        {"volume", 40, kParamVolume, 0},
        {"volume", nan, kParamVolume, -60},
        {"tune", 0.5, kParamTuning, 0},
        {"tuning", 0, kParamTuning, -700},
        {"tuning", 7, kParamTuning, 700},
        {"tuning", nan, kParamTuning, -700},
        {"cutoff", 0.5, kParamCutoff, 0.5},
        {"decay", 0.8, kParamDecay, 0.8},
        {"waveform", 0.49, kParamWaveform, 0},
        {"waveform", 0.5, kParamWaveform, 1},
        {"resonance", 0.1, kParamResonance, 0.1},
        {"envmod", 0.2, kParamEnvMod, 0.2},
        {"accent", 0.3, kParamAccent, 0.3},
        {"drive", 0.4, kParamDrive, 0.4},
        {"distort", 1.5, kParamDistMix, 1},
    };
    for (const auto& c : cases) {
        plugincore::PresetData preset;
        mapKnobs({{c.name, c.value}}, preset);
        ASSERT_EQ(preset.values.size(), 1u) << c.name << " " << c.value;
        EXPECT_EQ(preset.values[0].id, c.id) << c.name;
        EXPECT_NEAR(preset.values[0].value, c.expected, 1e-9) << c.name << " " << c.value;
    }

    plugincore::PresetData preset;
    preset.values = {{kParamTuning, 100}, {kParamGate, 0.5}};
    mapKnobs({{"Cutoff", 0.5}, {"tune", 1}, {"filter", 0.5}, {"tuning", 0.25}}, preset);
    ASSERT_EQ(preset.values.size(), 2u); // upper case and unknown names match nothing
    EXPECT_EQ(preset.values[0].value, -350);
}

TEST(AblKnobs, MapNormalizedByKind) {
    const struct {
        std::uint32_t id;
        double x;
        double expected;
    } cases[] = {
        {kParamSeqSteps, 0.5, 65},                        // 1 + 63.5, rounded half up
        {kParamSeqSteps, 0, 1},    {kParamMode, 0.25, 1}, // 0.5 rounds up
        {kParamMode, 0.24, 0},     {kParamPatternOctave, 0.5, 0}, {kParamVolume, 0.5, -30},
        {kParamCutoff, 0.3, 0.3},  {kParamCutoff, -1, 0},
    };
    for (const auto& c : cases) {
        plugincore::PresetData preset;
        mapNormalized(preset, c.id, c.x);
        ASSERT_EQ(preset.values.size(), 1u);
        EXPECT_EQ(preset.values[0].value, c.expected) << c.id << " " << c.x;
    }
    plugincore::PresetData none;
    mapNormalized(none, kParamCount, 0.5);
    EXPECT_TRUE(none.values.empty());
}

TEST(AblParams, CompanionFileAddsKnobs) {
    const struct {
        std::string text;
        bool result;
        std::optional<double> cutoff;
    } cases[] = {
        {"\"Cutoff\" = 0.9", true, 0.9},
        {"<param name=\"Cutoff\" value=0.9/>", true, 0.9},
        {"\"Cutoff\"=0.1\n\"CUTOFF\" =  0.2\r\n", true, 0.2},
        {"\"Cutoff\" = \"0.9\"", false, std::nullopt},
        {"Cutoff = 0.9", false, std::nullopt},
        {"x = \"Cutoff\" 0.9", false, std::nullopt},
        {"\"Cutoff\" =\n0.9", false, std::nullopt},
        {"\"Unknown\" = 3", true, std::nullopt},
        {"", false, std::nullopt},
    };
    for (const auto& c : cases) {
        AblImport imp;
        imp.preset.values = {{kParamGate, 0.5}};
        EXPECT_EQ(applyAblParams(c.text.data(), c.text.size(), imp), c.result) << c.text;
        const std::optional<double> got = valueOf(imp.preset, kParamCutoff);
        EXPECT_EQ(got, c.cutoff) << c.text;
        EXPECT_EQ(valueOf(imp.preset, kParamGate), 0.5) << c.text;
    }
    AblImport imp;
    EXPECT_FALSE(applyAblParams(nullptr, 10, imp));
}

TEST(AblImportErrors, MessagesAndReset) {
    AblImport out;
    std::string error;
    out.patternCount = 5;
    out.preset.name = "old";
    EXPECT_FALSE(parseAblPattern(nullptr, 0, "X", out, error));
    EXPECT_EQ(error, "Empty file.");
    EXPECT_EQ(out.patternCount, 0);
    EXPECT_TRUE(out.preset.name.empty());

    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"", "No pattern in readme."},
        {"  \n\t\r\n", "No pattern in readme."},
        {"A readme file.\nIt says very little here.\n", "No pattern in readme."},
        {"; Meta tag\n; Meta tag\n", "No pattern in readme."},
        {"\n \t<patch/>", "That XML patch has no pattern in it."},
    };
    for (const auto& c : cases) {
        const Parsed r = parse(c.text, "readme");
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_EQ(r.error, c.message) << c.text;
        EXPECT_TRUE(r.result.preset.values.empty());
        EXPECT_FALSE(r.result.data.hasSteps);
    }
}

TEST(AblImportHostile, JunkNeverCrashesOrKeepsMoreThanItCan) {
    std::mt19937 random(1234);
    const std::string messages[] = {"No pattern in junk.", "That XML patch has no pattern in it."};
    for (int round = 0; round < 200; ++round) {
        std::string text(1 + random() % 4096, '\0');
        for (char& c : text)
            c = static_cast<char>(random() % 4 == 0 ? "01 \n;<>\"=:-#"[random() % 12] : random());
        if (round % 2 == 1) text.insert(0, "<property=\"");
        const Parsed r = parse(text, "junk");
        if (!r.ok) {
            EXPECT_TRUE(r.error == messages[0] || r.error == messages[1]) << r.error;
            continue;
        }
        EXPECT_GE(r.result.patternCount, 1);
        EXPECT_LE(r.result.patternCount, kPatternCount);
        EXPECT_LE(r.result.maxLength, kStepCount);
    }
    // One line of a million tokens, one token of a million digits, a million knobs.
    std::string manyTokens;
    for (int i = 0; i < 1000000; ++i)
        manyTokens += "1 ";
    const Parsed tokens = parse(manyTokens + "\n" + std::string(1000000, '1') + " 1 0 0 0 1\n" +
                                repeatLine("; cutoff: 0.1 decay: 0.2 other: 3", 100000));
    ASSERT_TRUE(tokens.ok) << tokens.error;
    EXPECT_EQ(tokens.result.maxLength, 1);
    EXPECT_EQ(valueOf(tokens.result.preset, kParamCutoff), 0.1);
}

using AblCommaLocale = presets_test::CommaLocale;

// Knob numbers, XML step values and companion settings are written with a decimal point by the
// programs that make these files, whatever locale the host runs in.
TEST_F(AblCommaLocale, NumbersKeepTheirDecimalPoint) {
    const Parsed text = parse("; Cutoff: 0.42\nC-3 1 0 0\n");
    ASSERT_TRUE(text.ok) << text.error;
    EXPECT_EQ(valueOf(text.result.preset, kParamCutoff), 0.42);

    const Parsed xml =
        parse(xmlPatch({{"dpitch0", "2.5"}, {"dpatternlength", "1.6"}, {"Resonance", "0.25"}}));
    ASSERT_TRUE(xml.ok) << xml.error;
    EXPECT_EQ(keyOf(xml.result, 0, 0), 39);
    EXPECT_EQ(xml.result.maxLength, 2);
    EXPECT_EQ(valueOf(xml.result.preset, kParamResonance), 0.25);

    AblImport companion;
    const std::string params = "\"Decay\" = 0.3";
    // `applyAblParams` reads the same knob names with a decimal point under the comma locale: 0.3
    // stays 0.3, not 0 or 3.
    ASSERT_TRUE(applyAblParams(params.data(), params.size(), companion));
    EXPECT_EQ(valueOf(companion.preset, kParamDecay), 0.3);
}

// `ablPresetText` writes the import as preset text that `parsePreset` reads back into a preset and
// a pattern bank. The packed bank compares equal word for word. SeqSteps is 2, the longer of the
// two patterns.
TEST(AblImportText, PresetTextCarriesTheBank) {
    const Parsed r = parse("; Cutoff: 0.3\nC-3 1 0 1\nD#3 1 1 0\n; Meta tag\nG-2 1 0 0\n", "Two");
    ASSERT_TRUE(r.ok) << r.error;
    const std::string text = ablPresetText(r.result);
    plugincore::PresetData preset;
    PatternData pattern;
    std::string error;
    ASSERT_TRUE(parsePreset(text.data(), text.size(), preset, &pattern, error)) << error;
    EXPECT_EQ(preset.name, "Two");
    EXPECT_EQ(preset.author, "Imported");
    // Written as a frequency in the file's own precision.
    EXPECT_NEAR(valueOf(preset, kParamCutoff).value_or(-1), 0.3, 1e-3);
    // The first pattern has two steps and the second one, so the longest length, 2, becomes the
    // step count.
    EXPECT_EQ(valueOf(preset, kParamSeqSteps), 2);
    ASSERT_TRUE(pattern.hasSteps);
    EXPECT_EQ(pattern.bank, r.result.data.bank);
}

} // namespace
} // namespace mirzobaltek
