/*
 * Checks the parameter table and its lookups. Id lookup indexes the table directly but still
 * confirms the stored id. Key lookup compares exactly and returns the first match within the given
 * count. Every record must follow its kind's rules on ranges, labels, units, help text and whole
 * numbers. Each value's display text must read back to the same text, and both formatting and
 * parsing must ignore a decimal-comma process locale. Text comes from textOf, which fails the test
 * when paramValueToText reports an error.
 */
#include "params/core/param_desc.h"
#include "params/param_table.h"
#include "params/text_of.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using plugincore::ParamDesc;
using plugincore::ParamKind;

using paramtest::textOf;

// Id 64 is the last record, so 65 is one past the end.
TEST(ParamLookup, ByIdIsADirectIndexThatChecksTheId) {
    const ParamDesc* table = mirzobaltek::paramTable();
    ASSERT_EQ(table, mirzobaltek::kParams);
    ASSERT_NE(mirzobaltek::paramById(64), nullptr);
    EXPECT_EQ(mirzobaltek::paramById(64), &table[64]);
    EXPECT_STREQ(mirzobaltek::paramById(64)->key, "chain_repeat");
    EXPECT_EQ(mirzobaltek::paramById(65), nullptr);
    EXPECT_EQ(mirzobaltek::paramById(0xffffffffu), nullptr);
    // A count of 10 puts id 10 out of range, and a null table finds nothing whatever the count.
    EXPECT_EQ(plugincore::paramByIdIn(table, 10, 10), nullptr);
    EXPECT_EQ(plugincore::paramByIdIn(nullptr, 65, 0), nullptr);

    // Record 1 now carries id 2. Looking up id 1 reaches index 1, sees the mismatch and returns
    // null rather than searching, while id 2 is found at index 2 as usual.
    ParamDesc shifted[3] = {table[0], table[1], table[2]};
    shifted[1].id = 2;
    EXPECT_EQ(plugincore::paramByIdIn(shifted, 3, 0), &shifted[0]);
    EXPECT_EQ(plugincore::paramByIdIn(shifted, 3, 1), nullptr);
    EXPECT_EQ(plugincore::paramByIdIn(shifted, 3, 2), &shifted[2]);
}

TEST(ParamLookup, ByKeyIsCaseSensitiveAndTakesTheFirstMatch) {
    ASSERT_NE(mirzobaltek::paramByKey("cutoff"), nullptr);
    EXPECT_EQ(mirzobaltek::paramByKey("cutoff")->id, mirzobaltek::kParamCutoff);
    EXPECT_EQ(mirzobaltek::paramByKey("Cutoff"), nullptr);
    EXPECT_EQ(mirzobaltek::paramByKey("cutoff "), nullptr);
    EXPECT_EQ(mirzobaltek::paramByKey(""), nullptr);
    EXPECT_EQ(mirzobaltek::paramByKey(nullptr), nullptr);

    const ParamDesc* table = mirzobaltek::paramTable();
    // A count of 0, a null table, or a count that stops before the key all find nothing.
    EXPECT_EQ(plugincore::paramByKeyIn(table, 0, "waveform"), nullptr);
    EXPECT_EQ(plugincore::paramByKeyIn(nullptr, 65, "waveform"), nullptr);
    EXPECT_EQ(plugincore::paramByKeyIn(table, 2, "cutoff"), nullptr); // outside the count
    // With two records sharing a key, the earlier one is returned.
    ParamDesc twins[3] = {table[0], table[1], table[2]};
    twins[2].key = twins[1].key;
    EXPECT_EQ(plugincore::paramByKeyIn(twins, 3, twins[1].key), &twins[1]);
}

// The named ids are what the rest of the program uses; each must land on its own key.
TEST(ParamTable, NamedIdsMatchTheirKeys) {
    using namespace mirzobaltek;
    struct Named {
        uint32_t id;
        const char* key;
    } named[] = {
        {kParamWaveform, "waveform"},
        {kParamTuning, "tuning"},
        {kParamCutoff, "cutoff"},
        {kParamResonance, "resonance"},
        {kParamEnvMod, "envmod"},
        {kParamDecay, "decay"},
        {kParamTracking, "tracking"},
        {kParamAccent, "accent"},
        {kParamAccentThreshold, "accent_threshold"},
        {kParamAccentDecay, "accent_decay"},
        {kParamSlideTime, "slide_time"},
        {kParamDrive, "drive"},
        {kParamTone, "tone"},
        {kParamVolume, "volume"},
        {kParamEnvBias, "env_bias"},
        {kParamEnvDepth, "env_depth"},
        {kParamAccSweep, "acc_sweep"},
        {kParamAccBuild, "acc_build"},
        {kParamAccGain, "acc_gain"},
        {kParamAccDecayTime, "acc_decay_time"},
        {kParamDroop, "droop"},
        {kParamLadder, "ladder"},
        {kParamResRange, "res_range"},
        {kParamDrift, "drift"},
        {kParamMode, "mode"},
        {kParamSeqRate, "seq_rate"},
        {kParamSeqSteps, "seq_steps"},
        {kParamGate, "gate"},
        {kParamSwing, "swing"},
        {kParamVibDepth, "vib_depth"},
        {kParamVibRate, "vib_rate"},
        {kParamVibDelay, "vib_delay"},
        {kParamRandSeed, "rand_seed"},
        {kParamRandScale, "rand_scale"},
        {kParamRandRoot, "rand_root"},
        {kParamRandNotes, "rand_notes"},
        {kParamRandAccent, "rand_accent"},
        {kParamRandSlide, "rand_slide"},
        {kParamRandOctave, "rand_octave"},
        {kParamRandVibrato, "rand_vibrato"},
        {kParamPattern, "pattern"},
        {kParamChainMode, "chain_mode"},
        {kParamChainLength, "chain_length"},
        {kParamOverdrive, "overdrive"},
        {kParamFilterFm, "filter_fm"},
        {kParamMuffler, "muffler"},
        {kParamSoftAttack, "soft_attack"},
        {kParamAmpDecay, "amp_decay"},
        {kParamAmpSustain, "amp_sustain"},
        {kParamSweepSpeed, "sweep_speed"},
        {kParamAccentHold, "accent_hold"},
        {kParamDistType, "dist_type"},
        {kParamDistMix, "dist_mix"},
        {kParamDistBias, "dist_bias"},
        {kParamDelayOn, "delay_on"},
        {kParamDelaySync, "delay_sync"},
        {kParamDelayTime, "delay_time"},
        {kParamDelayDiv, "delay_div"},
        {kParamDelayFeedback, "delay_feedback"},
        {kParamDelayMix, "delay_mix"},
        {kParamDelayMode, "delay_mode"},
        {kParamDelayWidth, "delay_width"},
        {kParamPatternOctave, "pattern_octave"},
        {kParamPatternTrigger, "pattern_trigger"},
        {kParamChainRepeat, "chain_repeat"},
    };
    // The list must cover every parameter, and its order must equal the ids, which makes the ids
    // dense from 0 to kParamCount - 1.
    ASSERT_EQ(std::size(named), kParamCount);
    for (uint32_t i = 0; i < kParamCount; ++i) {
        EXPECT_EQ(named[i].id, i);
        const ParamDesc* d = paramByKey(named[i].key);
        ASSERT_NE(d, nullptr) << named[i].key;
        EXPECT_EQ(d->id, named[i].id) << named[i].key;
    }
}

// Accepts only non-empty strings made of lowercase letters, digits and underscores; a leading
// digit or underscore still passes.
bool isLowerSnake(const char* s) {
    if (*s == '\0') return false;
    for (; *s != '\0'; ++s) {
        if (!((*s >= 'a' && *s <= 'z') || (*s >= '0' && *s <= '9') || *s == '_')) return false;
    }
    return true;
}

TEST(ParamTable, RecordsAreWellFormed) {
    std::set<std::string> keys;
    for (uint32_t i = 0; i < mirzobaltek::kParamCount; ++i) {
        const ParamDesc& d = mirzobaltek::kParams[i];
        SCOPED_TRACE(d.key);
        EXPECT_EQ(d.id, i);
        EXPECT_TRUE(isLowerSnake(d.key));
        EXPECT_TRUE(keys.insert(d.key).second) << "duplicate key";
        ASSERT_NE(d.name, nullptr);
        EXPECT_GT(std::strlen(d.name), 0u);
        ASSERT_NE(d.unit, nullptr);
        EXPECT_LT(d.minValue, d.maxValue);
        EXPECT_GE(d.defaultValue, d.minValue);
        EXPECT_LE(d.defaultValue, d.maxValue);
        // Log kinds keep a 0..1 plain range and map it onto a positive real range. Every other
        // kind leaves realMin and realMax at zero.
        if (d.kind == ParamKind::Log) {
            EXPECT_EQ(d.minValue, 0.0);
            EXPECT_EQ(d.maxValue, 1.0);
            EXPECT_GT(d.realMin, 0.0);
            EXPECT_GT(d.realMax, d.realMin);
        } else {
            EXPECT_EQ(d.realMin, 0.0);
            EXPECT_EQ(d.realMax, 0.0);
        }
        if (d.kind == ParamKind::Enum) {
            EXPECT_EQ(d.minValue, 0.0);
            ASSERT_NE(d.labels, nullptr);
            // An Enum needs one label per value, so a maximum of 3 with a minimum of 0 needs 4
            // labels.
            EXPECT_EQ(static_cast<double>(d.labelCount), d.maxValue - d.minValue + 1);
            EXPECT_STREQ(d.unit, "");
            for (uint32_t l = 0; l < d.labelCount; ++l) {
                ASSERT_NE(d.labels[l], nullptr);
                EXPECT_GT(std::strlen(d.labels[l]), 0u);
            }
        } else {
            EXPECT_EQ(d.labels, nullptr);
            EXPECT_EQ(d.labelCount, 0u);
        }
        // roundHalfUp must leave these unchanged, so the bounds and default of Integer and Enum
        // kinds are whole numbers.
        if (d.kind == ParamKind::Integer || d.kind == ParamKind::Enum) {
            EXPECT_EQ(plugincore::roundHalfUp(d.defaultValue), d.defaultValue);
            EXPECT_EQ(plugincore::roundHalfUp(d.minValue), d.minValue);
            EXPECT_EQ(plugincore::roundHalfUp(d.maxValue), d.maxValue);
        }
    }
}

TEST(ParamTable, GroupsAppearInTheirFileOrder) {
    // The expected group names in order of first appearance. A group that comes back later in the
    // table goes unnoticed.
    const char* const order[] = {"VCO",  "VCF",       "Accent",  "Slide",     "Drive", "Output",
                                 "Mods", "Sequencer", "Vibrato", "Generator", "Amp",   "Delay"};
    std::vector<std::string> seen;
    for (const ParamDesc& d : mirzobaltek::kParams) {
        if (std::find(seen.begin(), seen.end(), d.group) == seen.end()) seen.emplace_back(d.group);
    }
    ASSERT_EQ(seen.size(), std::size(order));
    for (size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], order[i]);
}

// paramToReal of each Log default must land near its nominal real value. For example, the cutoff
// default must come within 1e-6 of 500.
TEST(ParamTable, LogDefaultsSitOnTheirNominalRealValues) {
    using namespace mirzobaltek;
    struct Case {
        uint32_t id;
        double real, tolerance;
    } cases[] = {
        {kParamCutoff, 500.0, 1e-6},     {kParamDecay, 600.0, 1e-3},
        {kParamAccentDecay, 68.0, 0.01}, {kParamSlideTime, 60.0, 1e-9},
        {kParamTone, 8000.0, 0.5},       {kParamAccDecayTime, 200.0, 0.01},
        {kParamDroop, 25.0, 0.01},       {kParamVibRate, 6.0, 1e-3},
        {kParamSoftAttack, 2.2, 1e-6},   {kParamAmpDecay, 3450.0, 5.0},
        {kParamDelayTime, 300.0, 0.01},
    };
    size_t logCount = 0;
    for (const ParamDesc& d : kParams)
        logCount += d.kind == plugincore::ParamKind::Log ? 1 : 0;
    // Since the counts must match, a new Log parameter also needs a case in this list.
    EXPECT_EQ(logCount, std::size(cases));
    for (const Case& c : cases) {
        const ParamDesc& d = kParams[c.id];
        EXPECT_NEAR(plugincore::paramToReal(d, d.defaultValue), c.real, c.tolerance) << d.key;
    }
}

TEST(ParamTable, HelpTextsAreSentencesAndTheShortOnesAreExact) {
    for (const ParamDesc& d : mirzobaltek::kParams) {
        ASSERT_NE(d.help, nullptr) << d.key;
        const std::string help = d.help;
        // Every help text needs at least 10 characters and must end with a period.
        EXPECT_GE(help.size(), 10u) << d.key;
        EXPECT_EQ(help.back(), '.') << d.key;
    }
    EXPECT_STREQ(mirzobaltek::kParams[mirzobaltek::kParamVibRate].help, "How fast it bends.");
    EXPECT_STREQ(mirzobaltek::kParams[mirzobaltek::kParamRandAccent].help,
                 "How often a note is accented.");
    EXPECT_STREQ(mirzobaltek::kParams[mirzobaltek::kParamRandSlide].help,
                 "How often a note slides into the next. Worth keeping low -- a slide only reads "
                 "as a slide when the notes around it do not.");
}

// The text of any value reads back to (nearly) the same value, and reading it shows the same
// text again, so a host's text entry and a preset's numbers never drift.
TEST(ParamTable, EveryParameterRoundTripsThroughItsText) {
    // The sample values spread across each range, with 0.4999 and 0.5 on either side of the
    // midpoint. The default is added to these.
    const double fractions[] = {0.0, 0.013, 0.25, 0.4999, 0.5, 0.777, 0.93, 1.0};
    for (const ParamDesc& d : mirzobaltek::kParams) {
        std::vector<double> values = {d.defaultValue};
        for (double f : fractions)
            values.push_back(d.minValue + f * (d.maxValue - d.minValue));
        for (double v : values) {
            const std::string text = textOf(d, v);
            SCOPED_TRACE(std::string(d.key) + " '" + text + "'");
            // Starting from a sentinel shows up a parse that reports success but writes nothing.
            double back = -12345.0;
            ASSERT_TRUE(plugincore::paramTextToValue(d, text.c_str(), &back));
            // A value a hair below zero shows as "-0.0 %", as printf writes it; it reads back as
            // zero, which shows without the sign.
            const bool negativeZero = text.rfind("-0.0 ", 0) == 0;
            EXPECT_EQ(textOf(d, back), negativeZero ? text.substr(1) : text);
            switch (d.kind) {
            // Integer and Enum values read back as their half-up rounding.
            case ParamKind::Integer:
            case ParamKind::Enum:
                EXPECT_EQ(back, plugincore::roundHalfUp(v));
                break;
            case ParamKind::Percent:
                EXPECT_NEAR(back, v, 0.0005 + 1e-12);
                break;
            // Plain values show two decimals, as in "-6.50 dB", so they read back within half a
            // hundredth. The "-inf dB" text reads back as the minimum.
            case ParamKind::Plain:
                if (text == "-inf dB")
                    EXPECT_EQ(back, d.minValue);
                else
                    EXPECT_NEAR(back, v, 0.005 + 1e-9);
                break;
            case ParamKind::Log: {
                const double real = plugincore::paramToReal(d, v);
                // Three significant figures, but never finer than two decimals.
                const double tolerance = std::max(0.005 * real, 0.005) + 1e-9;
                EXPECT_NEAR(plugincore::paramToReal(d, back), real, tolerance);
                break;
            }
            }
        }
    }
}

// Hosts and toolkits may switch the process to a locale that writes a decimal comma; the text
// of a value and the reading of "0.5" must not follow it.
TEST(ParamText, IgnoresTheProcessLocale) {
    // The locale name is copied into a string because a later setlocale call may overwrite the
    // text it returns.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    const char* const commaLocales[] = {"de_DE.UTF-8", "de_DE.utf8",  "de_DE",       "fr_FR.UTF-8",
                                        "fr_FR.utf8",  "ru_RU.UTF-8", "nl_NL.UTF-8", "it_IT.UTF-8",
                                        "es_ES.UTF-8", "pt_BR.UTF-8"};
    const char* found = nullptr;
    for (const char* name : commaLocales) {
        // A locale counts only if it both installs and uses a comma as its decimal point.
        if (std::setlocale(LC_ALL, name) != nullptr &&
            std::strcmp(std::localeconv()->decimal_point, ",") == 0) {
            found = name;
            break;
        }
    }
    // The locale is restored before skipping, so later tests run in the original one.
    if (found == nullptr) {
        std::setlocale(LC_ALL, saved.c_str());
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
    const ParamDesc& volume = mirzobaltek::kParams[mirzobaltek::kParamVolume];
    const ParamDesc& decay = mirzobaltek::kParams[mirzobaltek::kParamDecay];
    const ParamDesc& resonance = mirzobaltek::kParams[mirzobaltek::kParamResonance];
    const std::string volumeText = textOf(volume, -6.5);
    const std::string amp = textOf(mirzobaltek::kParams[mirzobaltek::kParamAmpDecay],
                                   mirzobaltek::kParams[mirzobaltek::kParamAmpDecay].defaultValue);
    const std::string res = textOf(resonance, 0.355);
    double envBias = 0.0;
    const bool parsed = plugincore::paramTextToValue(
        mirzobaltek::kParams[mirzobaltek::kParamEnvBias], "0.5 oct", &envBias);
    double decayValue = 0.0;
    const bool parsedDecay = plugincore::paramTextToValue(decay, "1.25 s", &decayValue);
    // Every conversion runs under the comma locale, and the locale is restored before any check so
    // later tests see the original.
    std::setlocale(LC_ALL, saved.c_str());

    EXPECT_EQ(volumeText, "-6.50 dB") << found;
    EXPECT_EQ(amp, "3.45 s") << found;
    EXPECT_EQ(res.find(','), std::string::npos) << found;
    EXPECT_TRUE(parsed);
    EXPECT_EQ(envBias, 0.5) << found;
    EXPECT_TRUE(parsedDecay);
    // The text "1.25 s" becomes 1250 in decay's real units, the same scale on which amp decay's
    // 3450 shows as "3.45 s".
    EXPECT_NEAR(decayValue, plugincore::realToParam(decay, 1250.0), 1e-12) << found;
}

} // namespace
