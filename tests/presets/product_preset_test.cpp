/*
 * Tests the instrument-level preset calls, which can also carry a pattern bank: packed steps for
 * each pattern, plus chain mode and repeat count per pattern. Banks built from a seeded generator
 * are formatted together with a preset, parsed back from text and from a file, and compared step
 * by step. Other tests check that the pattern stays unread when the text has no pattern lines or
 * fails to parse, and how file errors differ with and without a pattern. A final test checks that
 * random junk never yields a value outside its range.
 */
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "params/param_table.h"
#include "pattern/pattern.h"
#include "preset_test_support.h"
#include "presets/instrument_presets.h"

namespace {

using mirzobaltek::PatternData;
using plugincore::PresetData;
using presets_test::TempDir;

// Two packed steps match when equal, or when both are zero once bit 4 is masked off by 0xFFEF, so
// the round trip need not keep that bit on an otherwise empty step.
bool sameStep(std::uint16_t a, std::uint16_t b) {
    return a == b || ((a & 0xFFEF) == 0 && (b & 0xFFEF) == 0);
}

// A bank with every kind of step, empty patterns, patterns of only chain settings and long ones.
PatternData sampleBank(unsigned seed) {
    std::mt19937 rng(seed);
    PatternData data;
    data.hasSteps = true;
    data.hasChain = true;
    data.bank.fill(mirzobaltek::kEmptyStep);
    for (int p = 0; p < mirzobaltek::kPatternCount; ++p) {
        // Patterns cycle through four kinds by index: 16 steps, all 128, none, and 40. The
        // remaining steps keep kEmptyStep from the fill above.
        const int kind = p % 4;
        const int length = kind == 0 ? 16 : kind == 1 ? 128 : kind == 2 ? 0 : 40;
        auto steps = mirzobaltek::bankPattern(data.bank, p);
        for (int s = 0; s < length; ++s) {
            mirzobaltek::Step step;
            // Note ranges from -1 to 11 and octave from -2 to 2. Slide and accent are each set
            // with chance one in three, vibrato one in five.
            step.note = static_cast<int>(rng() % 13) - 1;
            step.octave = static_cast<int>(rng() % 5) - 2;
            step.slide = rng() % 3 == 0;
            step.accent = rng() % 3 == 0;
            step.vibrato = rng() % 5 == 0;
            steps[static_cast<std::size_t>(s)] = step.pack();
        }
        // Only patterns whose index mod 7 is 3 get a chain mode from 0 to 3. Only those whose
        // index mod 5 is 1 get a repeat from 1 to 256. All others keep mode 0 and repeat 1.
        data.chainMode[static_cast<std::size_t>(p)] = p % 7 == 3 ? static_cast<int>(rng() % 4) : 0;
        data.chainRepeat[static_cast<std::size_t>(p)] =
            p % 5 == 1 ? 1 + static_cast<int>(rng() % 256) : 1;
    }
    return data;
}

void expectSameBank(const PatternData& got, const PatternData& want) {
    EXPECT_EQ(got.hasSteps, want.hasSteps);
    EXPECT_EQ(got.hasChain, want.hasChain);
    // Walks the flat bank at 128 steps per pattern and stops at the first mismatch, reporting
    // pattern and step counted from 1.
    for (std::size_t i = 0; i < got.bank.size(); ++i)
        ASSERT_TRUE(sameStep(got.bank[i], want.bank[i]))
            << "pattern " << i / 128 + 1 << " step " << i % 128 + 1;
    EXPECT_EQ(got.chainMode, want.chainMode);
    EXPECT_EQ(got.chainRepeat, want.chainRepeat);
}

// One entry per parameter at its default, so the formatted text holds every parameter line.
PresetData everyParameterAtDefault(const char* name) {
    PresetData preset;
    preset.name = name;
    for (std::uint32_t id = 0; id < mirzobaltek::kParamCount; ++id)
        preset.values.push_back({id, mirzobaltek::paramById(id)->defaultValue});
    return preset;
}

// Four threads fetch the context at once and every one must get the same object. That object must
// carry the instrument's name, extension and parameter table of 65 entries.
TEST(ProductPreset, ContextNamesTheInstrument) {
    std::vector<const plugincore::PresetContext*> seen(4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &mirzobaltek::presetContext(); });
    for (std::thread& t : threads)
        t.join();
    const plugincore::PresetContext& ctx = mirzobaltek::presetContext();
    for (const auto* p : seen)
        EXPECT_EQ(p, &ctx);
    EXPECT_STREQ(ctx.productName, "MirzoBaltek");
    EXPECT_STREQ(ctx.extension, "mirzobaltek");
    EXPECT_EQ(ctx.params, mirzobaltek::kParams);
    EXPECT_EQ(ctx.paramCount, 65u);
}

TEST(ProductPreset, WholeBankWithChainsRoundTrips) {
    TempDir dir;
    for (unsigned seed : {1u, 2u, 3u}) {
        const PatternData bank = sampleBank(seed);
        const PresetData preset = everyParameterAtDefault("Bank");
        const std::string text = mirzobaltek::formatPreset(preset, &bank);
        // Adding a bank must only append to the text the preset gives alone (rfind at 0 is a
        // starts-with test).
        EXPECT_EQ(text.rfind(mirzobaltek::formatPreset(preset), 0), 0u);

        PresetData parsed;
        PatternData back;
        std::string error;
        ASSERT_TRUE(mirzobaltek::parsePreset(text.data(), text.size(), parsed, &back, error))
            << error;
        expectSameBank(back, bank);
        EXPECT_EQ(mirzobaltek::formatPreset(parsed), mirzobaltek::formatPreset(preset));

        // The same text goes through a file and back. Reformatting with the bank read from the
        // file must reproduce the text exactly.
        const std::string path = dir / "bank.mirzobaltek";
        ASSERT_TRUE(plugincore::writePresetFile(path, text, error)) << error;
        PatternData fromFile;
        ASSERT_TRUE(mirzobaltek::parsePresetFile(path, parsed, &fromFile, error)) << error;
        expectSameBank(fromFile, bank);
        EXPECT_EQ(mirzobaltek::formatPreset(parsed, &fromFile), text);
    }
}

// With no pattern lines, hasSteps and hasChain stay false and the bank equals a value-initialised
// PatternBank. The three parameter lines give three entries, and passing nullptr formats the same
// as leaving the pattern out.
TEST(ProductPreset, APresetWithoutPatternLinesLeavesThePatternUnread) {
    const std::string text = "name = Plain\ncutoff = 300\nseq_rate = 1/8\nseq_steps = 8\n";
    PresetData preset;
    PatternData pattern;
    std::string error;
    ASSERT_TRUE(mirzobaltek::parsePreset(text.data(), text.size(), preset, &pattern, error));
    EXPECT_FALSE(pattern.hasSteps);
    EXPECT_FALSE(pattern.hasChain);
    EXPECT_EQ(pattern.bank, mirzobaltek::PatternBank{});
    EXPECT_EQ(preset.values.size(), 3u);
    EXPECT_EQ(mirzobaltek::formatPreset(preset, nullptr), mirzobaltek::formatPreset(preset));
}

// The text starts with a pattern line, but the parse fails on its second line and hasSteps must
// stay false.
TEST(ProductPreset, AFailedParseDoesNotReadThePattern) {
    const std::string text = "seq_pitch = C C C\nno equals here\n";
    PresetData preset;
    PatternData pattern;
    std::string error;
    EXPECT_FALSE(mirzobaltek::parsePreset(text.data(), text.size(), preset, &pattern, error));
    EXPECT_EQ(error, "line 2: expected 'key = value'");
    EXPECT_FALSE(pattern.hasSteps);
}

// With a pattern the open error has no system text; without one it has. A file holding only a
// pattern line parses either way. With a pattern the name stays empty; without one it falls back
// to the file name.
TEST(ProductPreset, FileErrorsWithAPattern) {
    TempDir dir;
    const std::string missing = dir / "missing.mirzobaltek";
    const std::string broken = dir / "broken.mirzobaltek";
    const std::string unnamed = dir / "Unnamed.mirzobaltek";
    presets_test::writeBytes(broken, "# comment only\n");
    presets_test::writeBytes(unnamed, "seq5_accent = x\n");
    PresetData preset;
    PatternData pattern;
    std::string error;
    EXPECT_FALSE(mirzobaltek::parsePresetFile(missing, preset, &pattern, error));
    EXPECT_EQ(error, "cannot open '" + missing + "'");
    EXPECT_FALSE(mirzobaltek::parsePresetFile(broken, preset, &pattern, error));
    EXPECT_EQ(error, broken + ": preset is empty");
    EXPECT_FALSE(mirzobaltek::parsePresetFile(missing, preset, nullptr, error));
    EXPECT_EQ(error, "cannot open '" + missing + "': No such file or directory");

    ASSERT_TRUE(mirzobaltek::parsePresetFile(unnamed, preset, &pattern, error)) << error;
    EXPECT_EQ(preset.name, "");
    EXPECT_TRUE(pattern.hasSteps);
    ASSERT_TRUE(mirzobaltek::parsePresetFile(unnamed, preset, nullptr, error)) << error;
    EXPECT_EQ(preset.name, "Unnamed");
}

// Hand-edited or hostile files: every value that gets through is finite and inside its range.
TEST(ProductPreset, JunkNeverYieldsOutOfRangeValues) {
    // Keys mix parameters, pattern keys and name. Values include NaN, infinities, huge and
    // subnormal numbers, an integer past 32 bits, raw high bytes and an empty string.
    const char* const keys[] = {"cutoff",       "waveform",  "rand_seed",   "seq_pitch",
                                "seq64_octave", "seq_chain", "seq9_repeat", "volume",
                                "mode",         "name",      "seq3_slide"};
    const char* const values[] = {
        "nan",    "-nan",    "inf",        "-inf", "1e308",  "-1e308",   "0x1p1023", "Random",
        "square", "C# -- x", "4294967296", "-0",   "1e-320", "++ ++ ++", "\xff\xfe", ""};
    std::mt19937 rng(99);
    int parsed = 0;
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const int lines = 1 + static_cast<int>(rng() % 30);
        for (int l = 0; l < lines; ++l) {
            // One line in four is up to 39 random bytes from 1 to 255 followed by '=', so a key
            // may hold any byte but NUL. The other lines pair a known key with a junk value, with
            // or without spaces. About one line in five ends with CR LF.
            switch (rng() % 4) {
            case 0:
                for (int b = static_cast<int>(rng() % 40); b > 0; --b)
                    text += static_cast<char>(1 + rng() % 255);
                text += '=';
                break;
            default:
                text += keys[rng() % std::size(keys)];
                text += rng() % 2 ? " = " : "=";
                text += values[rng() % std::size(values)];
                break;
            }
            text += rng() % 5 ? "\n" : "\r\n";
        }
        PresetData preset;
        PatternData pattern;
        std::string error;
        // Texts that fail to parse are skipped. The final check wants more than 150 of the 300
        // rounds to parse, so the range checks really run.
        if (!mirzobaltek::parsePreset(text.data(), text.size(), preset, &pattern, error)) continue;
        ++parsed;
        for (const plugincore::PresetValue& v : preset.values) {
            const plugincore::ParamDesc* d = mirzobaltek::paramById(v.id);
            ASSERT_NE(d, nullptr);
            ASSERT_TRUE(v.value >= d->minValue && v.value <= d->maxValue) << d->key << v.value;
        }
        for (std::size_t p = 0; p < pattern.chainMode.size(); ++p) {
            ASSERT_TRUE(pattern.chainMode[p] >= 0 && pattern.chainMode[p] <= 3);
            ASSERT_TRUE(pattern.chainRepeat[p] >= 1 && pattern.chainRepeat[p] <= 256);
        }
        for (const std::uint16_t step : pattern.bank)
            ASSERT_EQ(step & 0xFC00, 0);
    }
    EXPECT_GT(parsed, 150);
}

} // namespace
