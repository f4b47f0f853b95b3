/*
 * Tests the parameter conversions: rounding halves up, mapping plain values to real units for
 * every kind, inverting the log mapping, formatting values as text, and parsing text back into
 * clamped plain values. Most cases use the real table's descriptors, looked up by id, while
 * makeDesc builds descriptors for edge cases the table does not have. Each case prints its key and
 * input, so a failure names the parameter and value. The last tests check that NaN and extreme
 * text never leave NaN or an out-of-range value behind.
 */
#include "params/core/param_desc.h"
#include "params/param_table.h"
#include "params/text_of.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

using plugincore::ParamDesc;
using plugincore::ParamKind;

using paramtest::textOf;

const ParamDesc& param(uint32_t id) {
    return *mirzobaltek::paramById(id);
}

ParamDesc makeDesc(ParamKind kind, double lo, double hi, const char* unit,
                   const char* const* labels = nullptr, uint32_t labelCount = 0, double realMin = 0,
                   double realMax = 0) {
    // realMin and realMax default to 0, so only the Log descriptors made below, with a real range
    // of 10 to 10000, use them.
    return ParamDesc{0,    "test",  "Test",  "Test", lo,     hi,         lo,
                     kind, realMin, realMax, unit,   labels, labelCount, ""};
}

// Halves go toward positive infinity: -2.5 gives -2 and -0.5 gives 0. 4503599627370497 is 2^52 +
// 1; adding 0.5 to it rounds to 2^52 + 2, so such values must come back unchanged.
TEST(RoundHalfUp, RoundsHalvesUpAndLeavesHugeValuesAlone) {
    struct Case {
        double in, out;
    } cases[] = {
        {2.5, 3.0},
        {-2.5, -2.0},
        {15.5, 16.0},
        {-0.5, 0.0},
        {-1.5, -1.0},
        {2.49, 2.0},
        {4294967295.0, 4294967295.0},
        // Adding 0.5 to these would round to the next even number before floor sees it.
        {4503599627370497.0, 4503599627370497.0},
        {-4503599627370497.0, -4503599627370497.0},
        {1e300, 1e300},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plugincore::roundHalfUp(c.in), c.out) << c.in;
}

// Cutoff is Log from 30 to 5000, so plain 0.5 gives the geometric mean, about 387.3. Plain values
// are clamped first: 3 gives 5000 and -1 gives 30. For the integer descriptor, 15.5 clamps to 5
// before rounding.
TEST(ParamToReal, MapsEveryKindAndClampsFirst) {
    const ParamDesc integer = makeDesc(ParamKind::Integer, -5, 5, "");
    const ParamDesc plain = makeDesc(ParamKind::Plain, -60, 0, "dB");
    struct Case {
        const ParamDesc* desc;
        double plain, real, tolerance;
    } cases[] = {
        {&param(mirzobaltek::kParamCutoff), 0.0, 30.0, 1e-9},
        {&param(mirzobaltek::kParamCutoff), 1.0, 5000.0, 1e-9},
        {&param(mirzobaltek::kParamCutoff), 3.0, 5000.0, 1e-9},
        {&param(mirzobaltek::kParamCutoff), -1.0, 30.0, 1e-9},
        {&param(mirzobaltek::kParamCutoff), 0.5, std::sqrt(30.0 * 5000.0), 1e-9},
        {&integer, 15.5, 5.0, 0},
        {&integer, 2.5, 3.0, 0},
        {&integer, -0.5, 0.0, 0},
        {&integer, -1.5, -1.0, 0},
        {&param(mirzobaltek::kParamRandScale), 2.49, 2.0, 0},
        {&param(mirzobaltek::kParamRandScale), 6.5, 7.0, 0},
        {&plain, -6.25, -6.25, 0},
        {&plain, 3.0, 0.0, 0},
        {&param(mirzobaltek::kParamDistBias), -0.3, -0.3, 0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(plugincore::paramToReal(*c.desc, c.plain), c.real, c.tolerance)
            << c.desc->key << " " << c.plain;
    }
}

// At or below 30, cutoff gives 0 without taking the log of zero or a negative. 500 gives
// ln(500/30)/ln(5000/30), about 2.8134/5.1160, which is 0.54992. Linear kinds only clamp: volume
// stops at -60 and step count at 128.
TEST(RealToParam, InvertsLogAndClamps) {
    const ParamDesc& cutoff = param(mirzobaltek::kParamCutoff);
    EXPECT_EQ(plugincore::realToParam(cutoff, 0.0), 0.0);
    EXPECT_EQ(plugincore::realToParam(cutoff, -10.0), 0.0);
    EXPECT_EQ(plugincore::realToParam(cutoff, 1e9), 1.0);
    EXPECT_EQ(plugincore::realToParam(cutoff, 10.0), 0.0);
    EXPECT_NEAR(plugincore::realToParam(cutoff, 500.0), 0.5499243591, 1e-9);
    for (double plain : {0.0, 0.1, 0.37, 0.5, 0.99, 1.0}) {
        const double real = plugincore::paramToReal(cutoff, plain);
        EXPECT_NEAR(plugincore::realToParam(cutoff, real), plain, 1e-12);
    }
    const ParamDesc& volume = param(mirzobaltek::kParamVolume);
    EXPECT_EQ(plugincore::realToParam(volume, -80.0), -60.0);
    EXPECT_EQ(plugincore::realToParam(volume, -12.5), -12.5);
    EXPECT_EQ(plugincore::realToParam(param(mirzobaltek::kParamSeqSteps), 500.0), 128.0);
}

struct TextCase {
    uint32_t id;
    double plain;
    const char* text;
};

TEST(ValueToText, ShowsEachKindAsSpecified) {
    const TextCase cases[] = {
        {mirzobaltek::kParamResonance, 0.35, "35.0 %"},
        {mirzobaltek::kParamDistBias, -1.0, "-100.0 %"},
        {mirzobaltek::kParamResonance, 1.5, "100.0 %"},
        {mirzobaltek::kParamDistBias, -0.0, "0.0 %"},
        {mirzobaltek::kParamVolume, -6.0, "-6.00 dB"},
        {mirzobaltek::kParamVolume, 4.0, "0.00 dB"},
        {mirzobaltek::kParamVolume, -59.95, "-inf dB"},
        {mirzobaltek::kParamVolume, -59.94, "-59.94 dB"},
        // Shown as -59.95, which reads back as -inf: the text says so at once.
        {mirzobaltek::kParamVolume, -59.9451, "-inf dB"},
        {mirzobaltek::kParamVolume, -59.9449, "-59.94 dB"},
        {mirzobaltek::kParamVolume, -100.0, "-inf dB"},
        {mirzobaltek::kParamOverdrive, -60.0, "-inf dB"},
        {mirzobaltek::kParamOverdrive, 36.5, "36.50 dB"},
        {mirzobaltek::kParamTuning, 0.0, "0.00 cents"},
        {mirzobaltek::kParamAccGain, 90.0, "90.00 %"},
        {mirzobaltek::kParamSeqSteps, 16.0, "16"},
        {mirzobaltek::kParamSeqSteps, 15.5, "16"},
        {mirzobaltek::kParamSeqSteps, 15.49, "15"},
        {mirzobaltek::kParamPatternOctave, -2.0, "-2 oct"},
        {mirzobaltek::kParamRandSeed, 4294967295.0, "4294967295"},
        {mirzobaltek::kParamRandSeed, 1e12, "4294967295"},
        {mirzobaltek::kParamWaveform, -0.5, "Sawtooth"},
        {mirzobaltek::kParamWaveform, 0.5, "Square"},
        {mirzobaltek::kParamWaveform, 7.0, "Square"},
        {mirzobaltek::kParamDistType, 9.0, "Lead"},
        {mirzobaltek::kParamDelayDiv, 5.0, "1/8."},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(textOf(param(c.id), c.plain), c.text) << param(c.id).key << " " << c.plain;
}

TEST(ValueToText, EnumOutsideItsLabelsShowsFirstLabelOrQuestionMark) {
    static const char* const labels[] = {"A", "B", "C"};
    // The range is wider than the labels, as a careless table could make it.
    const ParamDesc wide = makeDesc(ParamKind::Enum, -3, 6, "", labels, 3);
    // Values round half up before the label lookup. -2.2 becomes -2 and -0.5 becomes 0, both
    // showing the first label; 2.4 becomes 2, the last label; 2.5 becomes 3, past the labels, so
    // it shows "?".
    EXPECT_EQ(textOf(wide, -2.2), "A");
    EXPECT_EQ(textOf(wide, -0.5), "A");
    EXPECT_EQ(textOf(wide, 2.4), "C");
    EXPECT_EQ(textOf(wide, 2.5), "?");
    const ParamDesc noLabels = makeDesc(ParamKind::Enum, 0, 3, "");
    EXPECT_EQ(textOf(noLabels, 1.0), "?");
}

// Every Log default, and the values where three-figure rounding carries into the next decade
// or across a thousand.
TEST(ValueToText, LogShowsThreeSignificantFigures) {
    using namespace mirzobaltek;
    // Rounding to three figures can change the unit. 999.6 ms would round to 1000, so it shows as
    // 1.00 s; 9.996 ms shows as 10.0 ms with one decimal fewer. Values of 1000 and up switch to k
    // or, for ms, to s, with two decimals: 18000 Hz shows as 18.00 kHz.
    const TextCase defaults[] = {
        {kParamCutoff, param(kParamCutoff).defaultValue, "500 Hz"},
        {kParamDecay, param(kParamDecay).defaultValue, "600 ms"},
        {kParamAccentDecay, param(kParamAccentDecay).defaultValue, "68.0 ms"},
        {kParamSlideTime, param(kParamSlideTime).defaultValue, "60.0 ms"},
        {kParamTone, param(kParamTone).defaultValue, "8.00 kHz"},
        {kParamAccDecayTime, param(kParamAccDecayTime).defaultValue, "200 ms"},
        {kParamDroop, param(kParamDroop).defaultValue, "25.0 Hz"},
        {kParamVibRate, param(kParamVibRate).defaultValue, "6.00 Hz"},
        {kParamSoftAttack, param(kParamSoftAttack).defaultValue, "2.20 ms"},
        {kParamAmpDecay, param(kParamAmpDecay).defaultValue, "3.45 s"},
        {kParamDelayTime, param(kParamDelayTime).defaultValue, "300 ms"},
        {kParamCutoff, 1.0, "5.00 kHz"},
        {kParamCutoff, 0.0, "30.0 Hz"},
        {kParamDecay, 0.0, "30.0 ms"},
        {kParamDecay, 1.0, "3.00 s"},
        {kParamTone, 1.0, "18.00 kHz"},
        {kParamVibRate, 0.0, "0.50 Hz"},
    };
    for (const TextCase& c : defaults)
        EXPECT_EQ(textOf(param(c.id), c.plain), c.text) << param(c.id).key << " " << c.plain;

    struct RealCase {
        uint32_t id;
        double real;
        const char* text;
    } reals[] = {
        {kParamSoftAttack, 9.996, "10.0 ms"}, {kParamDecay, 999.6, "1.00 s"},
        {kParamDecay, 999.4, "999 ms"},       {kParamCutoff, 99.96, "100 Hz"},
        {kParamCutoff, 999.7, "1.00 kHz"},    {kParamCutoff, 1234.0, "1.23 kHz"},
        {kParamCutoff, 4996.0, "5.00 kHz"},   {kParamCutoff, 31.26, "31.3 Hz"},
        {kParamSoftAttack, 0.994, "0.99 ms"}, {kParamSoftAttack, 0.996, "1.00 ms"},
        {kParamDecay, 2994.0, "2.99 s"},      {kParamAmpDecay, 7996.0, "8.00 s"},
    };
    for (const RealCase& c : reals) {
        // The cases are given as real values and converted with realToParam, so each text is
        // checked against the number it names.
        const double plain = plugincore::realToParam(param(c.id), c.real);
        EXPECT_EQ(textOf(param(c.id), plain), c.text) << param(c.id).key << " " << c.real;
    }
}

TEST(ValueToText, ThousandsPrefixIsBuiltInASixteenByteUnit) {
    // The prefixed unit is built in 16 bytes, so "k" plus the unit keeps 15 characters: "k" and
    // the first 14 letters. Without a prefix the unit is shown whole.
    const ParamDesc hz = makeDesc(ParamKind::Log, 0, 1, "Hz", nullptr, 0, 10, 10000);
    EXPECT_EQ(textOf(hz, 1.0), "10.00 kHz");
    const ParamDesc none = makeDesc(ParamKind::Log, 0, 1, "", nullptr, 0, 10, 10000);
    EXPECT_EQ(textOf(none, 1.0), "10.00 k");
    const ParamDesc longUnit =
        makeDesc(ParamKind::Log, 0, 1, "abcdefghijklmnopqrst", nullptr, 0, 10, 10000);
    EXPECT_EQ(textOf(longUnit, 1.0), "10.00 kabcdefghijklmn");
    EXPECT_EQ(textOf(longUnit, 0.0), "10.0 abcdefghijklmnopqrst");
}

TEST(ValueToText, ReportsBuffersThatAreMissingOrTooSmall) {
    const ParamDesc& volume = param(mirzobaltek::kParamVolume);
    char buf[16];
    std::memset(buf, 'x', sizeof(buf));
    // With size 4, three characters and the terminator fit and false is returned; bytes from the
    // size on are left alone. Size 9 fits "-6.00 dB", eight characters plus the terminator, and
    // returns true.
    EXPECT_FALSE(plugincore::paramValueToText(volume, -6.0, buf, 4));
    EXPECT_STREQ(buf, "-6.");
    EXPECT_EQ(buf[4], 'x');
    EXPECT_FALSE(plugincore::paramValueToText(volume, -6.0, buf, 8));
    EXPECT_STREQ(buf, "-6.00 d");
    EXPECT_TRUE(plugincore::paramValueToText(volume, -6.0, buf, 9));
    EXPECT_STREQ(buf, "-6.00 dB");
    EXPECT_FALSE(plugincore::paramValueToText(volume, -6.0, nullptr, 16));
    buf[0] = 'x';
    // A zero size writes nothing at all.
    EXPECT_FALSE(plugincore::paramValueToText(volume, -6.0, buf, 0));
    EXPECT_EQ(buf[0], 'x');

    static const char* const emptyLabel[] = {""};
    const ParamDesc empty = makeDesc(ParamKind::Enum, 0, 0, "", emptyLabel, 1);
    // An empty label gives empty text, and the call reports false.
    EXPECT_FALSE(plugincore::paramValueToText(empty, 0.0, buf, sizeof(buf)));
    EXPECT_STREQ(buf, "");
}

struct ParseCase {
    uint32_t id;
    const char* text;
    double expected; // plain value; NaN marks a text that must be refused
};

TEST(TextToValue, ParsesLabelsNumbersAndSuffixes) {
    using namespace mirzobaltek;
    const auto logOf = [](uint32_t id, double real) {
        return plugincore::realToParam(param(id), real);
    };
    const double refused = std::numeric_limits<double>::quiet_NaN();
    // Labels match the whole text, ignoring case; numbers may carry spaces around them. "k"
    // multiplies by 1000, and tuning clamps "12k" to 700. "s" multiplies only for millisecond
    // parameters, so cutoff "4 s" is 4 Hz and clamps to 0. "0x1F4" is hex for 500. Overflowing
    // text such as "1e999" clamps to the maximum.
    const ParseCase cases[] = {
        {kParamWaveform, "sAWTOOTH", 0},
        {kParamWaveform, "SQUARE", 1},
        {kParamWaveform, "1", 1},
        {kParamWaveform, " square", refused}, // labels match the whole text, untrimmed
        {kParamMode, "live", 2},
        {kParamDelayMode, "PING-PONG", 2},
        {kParamRandRoot, "c#", 1},
        {kParamSeqRate, "1/16t", 1},
        {kParamSeqRate, "1/16", 2},
        {kParamWaveform, "0.6", refused}, // a menu takes whole numbers only
        {kParamWaveform, " 1 ", 1},
        {kParamDelayDiv, "1/4.", refused}, // not read as 1
        {kParamDelayDiv, "1/4", 7},
        {kParamTuning, "12k", 700},
        {kParamTuning, "-12K", -700},
        {kParamTuning, "0.1k", 100},
        {kParamTuning, "  -35.5 cents", -35.5},
        {kParamTuning, "2s", 2}, // seconds only scale millisecond parameters
        {kParamDecay, "600 ms", logOf(kParamDecay, 600)},
        {kParamDecay, "2 s", logOf(kParamDecay, 2000)},
        {kParamDecay, "1.00 S", logOf(kParamDecay, 1000)},
        {kParamDecay, "1.5ks", logOf(kParamDecay, 1500)}, // one suffix only
        {kParamCutoff, "1.2 kHz", logOf(kParamCutoff, 1200)},
        {kParamCutoff, "500", logOf(kParamCutoff, 500)},
        {kParamCutoff, "4 s", 0},
        {kParamCutoff, "0", 0},
        {kParamCutoff, "-5", 0},
        {kParamCutoff, "1e9", 1},
        {kParamCutoff, "0x1F4 Hz", logOf(kParamCutoff, 500)},
        {kParamResonance, "35 %", 0.35},
        {kParamResonance, "35", 0.35},
        {kParamResonance, "150", 1},
        {kParamDistBias, "-100.0 %", -1},
        {kParamSwing, "66.7 %", 66.7}, // a Plain percentage is not scaled
        {kParamVolume, "-inf dB", -60},
        {kParamVolume, "-6.00 dB", -6},
        {kParamVolume, "inf", 0},
        {kParamVolume, "1e999", 0},
        {kParamEnvBias, "1,5", 1}, // a comma ends the number in every locale
        {kParamSeqSteps, "0x10", 16},
        {kParamSeqSteps, "16.7", 16.7}, // stored as given, rounded when read
        {kParamRandSeed, "4294967295", 4294967295.0},
        {kParamRandSeed, "4294967294.0", 4294967294.0},
        {kParamAccentDecay, "68 ms", logOf(kParamAccentDecay, 68)},
        {kParamTuning, "", refused},
        {kParamTuning, "cents", refused},
        {kParamTuning, "k", refused},
        {kParamTuning, "--5", refused},
        {kParamTuning, "nan", refused},
        {kParamTuning, "-NaN", refused},
        {kParamVolume, "nan dB", refused},
        {kParamCutoff, "nan(0x7ff) Hz", refused},
        {kParamResonance, "NAN %", refused},
    };
    for (const ParseCase& c : cases) {
        const ParamDesc& d = param(c.id);
        // The sentinel shows that a refused text leaves the output untouched.
        double out = 12345.0;
        const bool ok = plugincore::paramTextToValue(d, c.text, &out);
        if (std::isnan(c.expected)) {
            EXPECT_FALSE(ok) << d.key << " '" << c.text << "'";
            EXPECT_EQ(out, 12345.0) << d.key << " '" << c.text << "'";
        } else {
            EXPECT_TRUE(ok) << d.key << " '" << c.text << "'";
            EXPECT_NEAR(out, c.expected, 1e-12) << d.key << " '" << c.text << "'";
        }
    }
}

TEST(TextToValue, RefusesMissingArguments) {
    const ParamDesc& d = param(mirzobaltek::kParamTuning);
    double out = 3.0;
    // A null text or a null output is refused, and out keeps its value.
    EXPECT_FALSE(plugincore::paramTextToValue(d, nullptr, &out));
    EXPECT_FALSE(plugincore::paramTextToValue(d, "5", nullptr));
    EXPECT_EQ(out, 3.0);
}

// Whatever a host, a preset file or a user types, the stored value stays a number in range.
TEST(TextToValue, NeverYieldsNaNOrLeavesTheRange) {
    const char* const texts[] = {"nan",    "-nan",     "NaN(1)",    "inf",       "-inf",
                                 "INF k",  "infinity", "-Infinity", "1e999 s",   "-1e999",
                                 "1e-999", "0x1p2000", "-0x1p2000", "0 k",       "-0",
                                 "inf%",   "nan ms",   "1e308k",    "-1e308 ks", "0x"};
    for (uint32_t id = 0; id < mirzobaltek::kParamCount; ++id) {
        const ParamDesc& d = param(id);
        for (const char* text : texts) {
            // A refused text must leave the default written beforehand. An accepted one, including
            // overflowing hex and infinities, must land inside the parameter's range.
            double out = d.defaultValue;
            if (plugincore::paramTextToValue(d, text, &out)) {
                EXPECT_FALSE(std::isnan(out)) << d.key << " '" << text << "'";
                EXPECT_GE(out, d.minValue) << d.key << " '" << text << "'";
                EXPECT_LE(out, d.maxValue) << d.key << " '" << text << "'";
            } else {
                EXPECT_EQ(out, d.defaultValue) << d.key << " '" << text << "'";
            }
        }
    }
}

TEST(Conversions, NaNValuesBecomeDefaultsNotNaN) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (uint32_t id = 0; id < mirzobaltek::kParamCount; ++id) {
        const ParamDesc& d = param(id);
        // For every parameter NaN clamps to the default, converts to real and to text as the
        // default does, and realToParam never returns NaN.
        EXPECT_EQ(plugincore::paramClamp(d, nan), d.defaultValue) << d.key;
        EXPECT_EQ(plugincore::paramToReal(d, nan), plugincore::paramToReal(d, d.defaultValue))
            << d.key;
        EXPECT_FALSE(std::isnan(plugincore::realToParam(d, nan))) << d.key;
        EXPECT_EQ(textOf(d, nan), textOf(d, d.defaultValue)) << d.key;
    }
}

} // namespace
