/*
 * Exercises DriveStage, a per-sample distortion stage configured by prepare(rate) and
 * setParams(model, drive, bias, mix), and DriveFade, which crossfades one stage setting into the
 * next in sub-blocks. Plain helpers build exact sine inputs, push them through process() one
 * sample at a time, and measure the result by correlation, RMS and mean. Each helper's `from`
 * argument skips the start-up transient before measuring. Parameterised suites run every model at
 * three sample rates, and model-specific tests pin down Crush quantisation, the Rectifier, and the
 * crossfade timeline. The static diodeNode solver is checked against a bisection reference built
 * from the same node equation.
 */
#include "dsp/drive.h"
#include "dsp/drive_fade.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace mirzobaltek {
namespace {

// Sine generation and correlation both use this double-precision pi, so test tones and the
// analysis share the same phase.
constexpr double kPi = 3.14159265358979323846;
constexpr double kRates[] = {44100.0, 48000.0, 96000.0};

// The phase comes from the sample index each time rather than by accumulation, so long buffers do
// not drift; only the final value is rounded to float.
std::vector<float> sine(double hz, double rate, float amp, std::size_t n) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        v[i] = amp * static_cast<float>(std::sin(2.0 * kPi * hz * static_cast<double>(i) / rate));
    }
    return v;
}

// Calls process() once per sample, so the stage's filter and oversampling state carries across the
// whole vector, and from one render to the next on the same stage.
std::vector<float> render(DriveStage& stage, const std::vector<float>& in) {
    std::vector<float> out(in.size());
    for (std::size_t i = 0; i < in.size(); ++i)
        out[i] = stage.process(in[i]);
    return out;
}

// Amplitude of the component at hz over [from, end), by correlation with sine and cosine.
double toneLevel(const std::vector<float>& v, double hz, double rate, std::size_t from) {
    // Correlates against cosine and sine over [from, size). `from` must be below v.size(), or the
    // average divides by zero.
    double re = 0.0;
    double im = 0.0;
    for (std::size_t i = from; i < v.size(); ++i) {
        const double ph = 2.0 * kPi * hz * static_cast<double>(i) / rate;
        re += v[i] * std::cos(ph);
        im += v[i] * std::sin(ph);
    }
    // hypot makes the result independent of phase. For a sine of amplitude A over whole periods
    // each sum is about A·N/2, so 2·hypot/N returns A; a 0.5 sine gives 0.5.
    return 2.0 * std::hypot(re, im) / static_cast<double>(v.size() - from);
}

// Root mean square over [from, size); a sine of amplitude a gives about a/√2.
double rms(const std::vector<float>& v, std::size_t from) {
    double s = 0.0;
    for (std::size_t i = from; i < v.size(); ++i)
        s += static_cast<double>(v[i]) * v[i];
    return std::sqrt(s / static_cast<double>(v.size() - from));
}

// Used to check that the Rectifier's DC has been removed.
double mean(const std::vector<float>& v, std::size_t from) {
    double s = 0.0;
    for (std::size_t i = from; i < v.size(); ++i)
        s += v[i];
    return s / static_cast<double>(v.size() - from);
}

// Indexed by the same integer that is cast to DriveModel, so its order must follow the enum's
// values for test names and failure messages to be correct.
const char* const kModelNames[] = {"SoftClip",  "Overdrive", "Tube",      "ValveStack", "Fuzz",
                                   "Rectifier", "Crush",     "Germanium", "Crunch",     "Lead"};

// Builds names such as "Fuzz_44100". The cast drops the rate's fraction, leaving only characters
// gtest accepts in a test name.
std::string modelAndRateName(const ::testing::TestParamInfo<std::tuple<int, double>>& p) {
    return std::string(kModelNames[std::get<0>(p.param)]) + "_" +
           std::to_string(static_cast<int>(std::get<1>(p.param)));
}

// ---------------------------------------------------------------------------------------------
// Every model at every rate.

class DriveStageModels : public ::testing::TestWithParam<std::tuple<int, double>> {
protected:
    int model() const { return std::get<0>(GetParam()); }
    double rate() const { return std::get<1>(GetParam()); }
    // prepare comes before setParams so the derived coefficients fit this rate. The mix of 1 makes
    // the output fully processed.
    DriveStage prepared(float drive, float bias) const {
        DriveStage s;
        s.prepare(rate());
        s.setParams(static_cast<DriveModel>(model()), drive, bias, 1.0f);
        return s;
    }
};

TEST_P(DriveStageModels, MakeupAndOutputStayBoundedOverDriveAndBias) {
    // Rate/8 samples gives 6000 samples at 48 kHz, about 13.75 cycles of the full-scale 110 Hz
    // tone.
    const std::vector<float> in = sine(110.0, rate(), 1.0f, static_cast<std::size_t>(rate() / 8));
    for (float drive : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        for (float bias : {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f}) {
            // Each point of the 5×5 drive/bias grid gets a fresh stage, so one setting's state
            // cannot leak into the next.
            DriveStage s = prepared(drive, bias);
            SCOPED_TRACE("drive " + std::to_string(drive) + " bias " + std::to_string(bias));
            EXPECT_TRUE(std::isfinite(s.makeup));
            EXPECT_GT(s.makeup, 0.0f);
            EXPECT_LE(s.makeup, 8.0f);
            float peak = 0.0f;
            for (float y : render(s, in)) {
                ASSERT_TRUE(std::isfinite(y));
                peak = std::max(peak, std::fabs(y));
            }
            EXPECT_LE(peak, 3.0f);
        }
    }
}

TEST_P(DriveStageModels, ExtremeAndDenormalInputsGiveFiniteOutput) {
    for (float drive : {0.0f, 1.0f}) {
        for (float bias : {-1.0f, 1.0f}) {
            DriveStage s = prepared(drive, bias);
            SCOPED_TRACE("drive " + std::to_string(drive) + " bias " + std::to_string(bias));
            // The inputs cover huge values, subnormals (1e-40, and 1e-45 near the smallest float)
            // and zero. Repeating them 200 times lets the stage's internal states build up, and
            // the 2000 trailing subnormals let those states decay through the subnormal range.
            const float inputs[] = {1e30f, -1e30f, 1e6f, -1e6f, 1e-40f, -1e-40f, 1e-45f, 0.0f};
            for (int rep = 0; rep < 200; ++rep) {
                for (float x : inputs)
                    ASSERT_TRUE(std::isfinite(s.process(x))) << x;
            }
            for (int i = 0; i < 2000; ++i)
                ASSERT_TRUE(std::isfinite(s.process(1e-40f)));
        }
    }
}

// Models with a high-pass in their chain settle back to zero on a constant input; the others
// hand it on to the engine's DC blocker.
TEST_P(DriveStageModels, ConstantInputSettlesOnlyWhereTheChainHasAHighPass) {
    // Indexed by model: true for Tube, ValveStack, Rectifier, Germanium, Crunch and Lead, false
    // for SoftClip, Overdrive, Fuzz and Crush.
    const bool blocks[] = {false, false, true, true, false, true, false, true, true, true};
    DriveStage s = prepared(0.5f, 0.0f);
    float y = 0.0f;
    // Three seconds of constant 0.3; only the final sample is judged, against 1e-3 for blocking
    // models and 0.05 for the rest.
    const int n = static_cast<int>(3.0 * rate());
    for (int i = 0; i < n; ++i)
        y = s.process(0.3f);
    if (blocks[model()]) {
        EXPECT_LT(std::fabs(y), 1e-3f);
    } else {
        EXPECT_GT(std::fabs(y), 0.05f);
    }
}

// The makeup keeps a moderate sine at a similar loudness whatever the drive, and more drive
// means a larger share of harmonics.
TEST_P(DriveStageModels, MoreDriveThickensAtSimilarLoudness) {
    // Half a second of input; every measurement starts at n/2 so the transient is excluded.
    const std::size_t n = static_cast<std::size_t>(rate() / 2);
    const std::vector<float> in = sine(110.0, rate(), 0.5f, n);
    double harmonicShare[2] = {0.0, 0.0};
    for (int k = 0; k < 2; ++k) {
        const float drive = k == 0 ? 0.0f : 1.0f;
        // Crush at full drive has 2/3 steps: a sine below 2/3 vanishes (see the Crush test).
        if (model() == static_cast<int>(DriveModel::Crush) && drive == 1.0f) continue;
        DriveStage s = prepared(drive, 0.0f);
        const std::vector<float> out = render(s, in);
        const double level = rms(out, n / 2);
        EXPECT_GT(level, 0.15) << "drive " << drive;
        EXPECT_LT(level, 0.9) << "drive " << drive;
        // toneLevel returns a peak amplitude, and /√2 turns it into an RMS so it can be subtracted
        // in power. For example, total 0.4 with fundamental 0.3 gives a share of √(0.16−0.09)/0.4
        // ≈ 0.66; max(0, …) absorbs rounding when the output is an almost pure sine.
        const double fundamental = toneLevel(out, 110.0, rate(), n / 2) / std::sqrt(2.0);
        harmonicShare[k] =
            std::sqrt(std::max(0.0, level * level - fundamental * fundamental)) / level;
    }
    // Crush skipped its full-drive pass, so harmonicShare[1] is still 0 and cannot be compared.
    if (model() != static_cast<int>(DriveModel::Crush)) {
        EXPECT_GT(harmonicShare[1], harmonicShare[0] + 0.02);
    }
}

// Range(0, 10) × three rates gives 30 instances of each test in the suite.
INSTANTIATE_TEST_SUITE_P(AllModelsAndRates, DriveStageModels,
                         ::testing::Combine(::testing::Range(0, 10), ::testing::ValuesIn(kRates)),
                         modelAndRateName);

// A tone at 3/16 of the rate has its fifth harmonic fold onto 1/16 of the rate. Running the
// memoryless curves at twice the rate behind the low-pass sections must keep that fold well
// below what the same curve gives at the base rate.
class DriveStageOversampling : public DriveStageModels {};

// At 48 kHz the tone is 9000 Hz, and its fifth harmonic at 45000 Hz folds to 48000 − 45000 = 3000
// Hz, which is rate/16. The ratio of folded level to fundamental must fall below a quarter of the
// base-rate ratio.
TEST_P(DriveStageOversampling, KeepsFoldedHarmonicsLow) {
    DriveStage s = prepared(1.0f, 0.2f);
    const std::size_t n = static_cast<std::size_t>(rate() / 2);
    const double tone = rate() * 3.0 / 16.0;
    const double fold = rate() / 16.0;
    const std::vector<float> in = sine(tone, rate(), 0.7f, n);
    std::vector<float> naive(n);
    // shapeOnly applies only the memoryless curve at the base rate, giving the reference amount of
    // folding.
    for (std::size_t i = 0; i < n; ++i)
        naive[i] = s.shapeOnly(in[i]);
    const std::vector<float> out = render(s, in);
    const double ratioOversampled =
        toneLevel(out, fold, rate(), n / 2) / toneLevel(out, tone, rate(), n / 2);
    const double ratioNaive =
        toneLevel(naive, fold, rate(), n / 2) / toneLevel(naive, tone, rate(), n / 2);
    EXPECT_LT(ratioOversampled, 0.25 * ratioNaive);
}

// Only the three models whose curves are checked for folding are instantiated here.
INSTANTIATE_TEST_SUITE_P(
    CurveModels, DriveStageOversampling,
    ::testing::Combine(::testing::Values(static_cast<int>(DriveModel::Overdrive),
                                         static_cast<int>(DriveModel::Fuzz),
                                         static_cast<int>(DriveModel::Rectifier)),
                       ::testing::ValuesIn(kRates)),
    modelAndRateName);

// ---------------------------------------------------------------------------------------------
// Model-specific behaviour.

TEST(DriveStageEdges, OutOfRangeArgumentsActAsTheirLimits) {
    const std::vector<float> in = sine(220.0, 48000.0, 0.7f, 4800);
    // Neither stage is prepared, so both run under the same defaults. Drive 1.5, bias −2 and mix 3
    // must render bit-for-bit like 1, −1 and 1.
    for (int model = 0; model < 10; ++model) {
        DriveStage wild;
        DriveStage tame;
        wild.setParams(static_cast<DriveModel>(model), 1.5f, -2.0f, 3.0f);
        tame.setParams(static_cast<DriveModel>(model), 1.0f, -1.0f, 1.0f);
        EXPECT_EQ(wild.mix, 1.0f);
        EXPECT_EQ(render(wild, in), render(tame, in)) << kModelNames[model];
    }
    // Casts outside the named models, negative ones included, must render exactly like SoftClip.
    for (int badType : {12, -1, 10}) {
        DriveStage wild;
        DriveStage soft;
        wild.setParams(static_cast<DriveModel>(badType), 0.5f, 0.0f, 1.0f);
        soft.setParams(DriveModel::SoftClip, 0.5f, 0.0f, 1.0f);
        EXPECT_EQ(render(wild, in), render(soft, in)) << badType;
    }
}

TEST(DriveStageEdges, SoftClipAtDriveZeroIsThePlainCurve) {
    DriveStage s;
    s.prepare(48000.0);
    s.setParams(DriveModel::SoftClip, 0.0f, 0.0f, 1.0f);
    // At drive 0 the makeup is exactly 1, so the stage output must equal softClipCurve
    // bit-for-bit.
    EXPECT_EQ(s.makeup, 1.0f);
    for (float x : sine(440.0, 48000.0, 0.9f, 2000)) {
        EXPECT_EQ(s.process(x), softClipCurve(x));
    }
    // With drive the peak of the scan is pulled to 0.8.
    s.setParams(DriveModel::SoftClip, 1.0f, 0.0f, 1.0f);
    EXPECT_NEAR(s.process(0.8f), 0.8f, 1e-6f);
}

TEST(DriveStageEdges, MakeupStaysWithinLimitsAcrossTheKnobRange) {
    // On one reused stage, 10 models × 21 drives (0 to 1 in steps of 0.05) × 21 biases (−1 to 1 in
    // steps of 0.1). ASSERT stops at the first bad makeup.
    for (int model = 0; model < 10; ++model) {
        DriveStage s;
        for (int d = 0; d <= 20; ++d) {
            for (int b = -10; b <= 10; ++b) {
                s.setParams(static_cast<DriveModel>(model), 0.05f * static_cast<float>(d),
                            0.1f * static_cast<float>(b), 1.0f);
                ASSERT_TRUE(std::isfinite(s.makeup)) << kModelNames[model];
                ASSERT_GT(s.makeup, 0.0f) << kModelNames[model];
                ASSERT_LE(s.makeup, 8.0f) << kModelNames[model];
            }
        }
    }
}

// reset() must clear every state a model keeps: afterwards the stage sounds like a new one.
// prepare() at another rate must also redo the coefficients that setParams derived.
TEST(DriveStageEdges, ResetAndPrepareStartClean) {
    const std::vector<float> noise = [] {
        std::vector<float> v(2000);
        std::uint32_t r = 1;
        for (float& x : v) {
            // A wrapping 32-bit multiply-add recurrence. r >> 8 keeps 24 bits, dividing by 2^23
            // gives [0, 2), and subtracting 1 gives [-1, 1). The noise is identical on every run.
            r = r * 1664525u + 1013904223u;
            x = static_cast<float>(r >> 8) / 8388608.0f - 1.0f;
        }
        return v;
    }();
    const std::vector<float> probe = sine(330.0, 96000.0, 0.8f, 4000);
    for (int model = 0; model < 10; ++model) {
        DriveStage fresh;
        fresh.prepare(96000.0);
        fresh.setParams(static_cast<DriveModel>(model), 0.7f, 0.3f, 1.0f);
        // The reference: a stage prepared at 96 kHz with the same setting and no history.
        const std::vector<float> want = render(fresh, probe);

        DriveStage used;
        used.prepare(44100.0);
        used.setParams(static_cast<DriveModel>(model), 0.7f, 0.3f, 1.0f);
        render(used, noise);
        // setParams is not called again after this prepare, so the output only matches if prepare
        // both clears the noise-filled state and recomputes the 44.1 kHz coefficients for 96 kHz.
        used.prepare(96000.0);
        EXPECT_EQ(render(used, probe), want) << kModelNames[model] << " after prepare";
        render(used, noise);
        // After more noise, reset alone must bring the output back to the fresh reference.
        used.reset();
        EXPECT_EQ(render(used, probe), want) << kModelNames[model] << " after reset";
    }
}

// A new setting crossfades from the stage as it was to the stage with the new setting: the
// output is the straight blend of the two over the crossfade, then the new setting alone. A new
// model starts from cleared filter states; a new drive keeps the states. A setting that comes
// during the crossfade waits for its end and then crossfades in turn.
TEST(DriveFade, ANewSettingCrossfadesAndTheNextWaitsForIt) {
    constexpr double kRate = 48000.0;
    // DriveFade is driven in sub-blocks of 8 samples, each opened by beginSubBlock.
    constexpr std::uint32_t kSub = 8;
    const std::uint32_t fadeLength = rampSamples(kCrossfadeSeconds, static_cast<float>(kRate));
    ASSERT_EQ(fadeLength % kSub, 0u) << "the waiting setting sets off on a sub-block start";
    // Worked timeline: first = 80, waiting = 120, second = 80 + fadeLength; the second crossfade
    // ends at second + fadeLength.
    const std::uint32_t first = 10 * kSub;           // the first change
    const std::uint32_t waiting = first + 5 * kSub;  // comes during its crossfade
    const std::uint32_t second = first + fadeLength; // and sets off when that ends
    // The input runs 128 samples past the second crossfade so the settled stage is also compared.
    const std::vector<float> in = sine(220.0, kRate, 0.7f, second + fadeLength + 16 * kSub);
    for (int model = 0; model < kDriveModelCount; ++model) {
        const auto from = static_cast<DriveModel>(model);
        // `to` is either the same model, so only drive and bias change, or the model three places
        // on, wrapping at kDriveModelCount.
        for (const DriveModel to :
             {from, static_cast<DriveModel>((model + 3) % kDriveModelCount)}) {
            const std::string what =
                std::string(kModelNames[model]) + " to " + kModelNames[static_cast<int>(to)];
            DriveFade fade;
            fade.prepare(kRate);
            fade.setParams(from, 0.2f, -0.3f, 1.0f);
            // The same by hand: three stages and the blend between each two.
            DriveStage before;
            before.prepare(kRate);
            before.setParams(from, 0.2f, -0.3f, 1.0f);
            DriveStage after;
            DriveStage last;
            LinearRamp g;
            std::vector<float> got(in.size());
            std::vector<float> want;
            for (std::uint32_t at = 0; at < in.size(); at += kSub) {
                if (at == first) {
                    fade.follow(to, 0.8f, 0.4f, 1.0f);
                    // Copying `before` keeps its filter states for a same-model change; a model
                    // change resets the copy, matching the rule that a new model starts from
                    // cleared states.
                    after = before;
                    after.setParams(to, 0.8f, 0.4f, 1.0f);
                    if (to != from) after.reset();
                    // g ramps 0→1 over fadeLength, and next() is called once per blended sample to
                    // match the stage's own ramp.
                    g.snap(0.0f);
                    g.moveTo(1.0f, fadeLength);
                }
                // Arrives during the first crossfade; DriveFade must hold it and start it only at
                // `second`.
                if (at == waiting) fade.follow(to, 0.5f, 0.0f, 1.0f);
                if (at == second) {
                    EXPECT_FALSE(fade.fading()) << what;
                    // `last` inherits `after`'s states. Its model equals `after`'s, so no reset is
                    // applied.
                    last = after;
                    last.setParams(to, 0.5f, 0.0f, 1.0f);
                    g.snap(0.0f);
                    g.moveTo(1.0f, fadeLength);
                }
                fade.beginSubBlock();
                // fading() is checked after beginSubBlock, so the waiting setting shows as fading
                // from the exact sub-block where it starts.
                EXPECT_EQ(fade.fading(), at >= first && at < second + fadeLength) << what << at;
                fade.process(in.data() + at, got.data() + at, kSub);
                for (std::uint32_t i = at; i < at + kSub; ++i) {
                    if (i < first) {
                        want.push_back(before.process(in[i]));
                    } else if (i < second) {
                        const float a = before.process(in[i]);
                        const float b = after.process(in[i]);
                        // A straight linear blend; EXPECT_EQ on the whole vector requires
                        // DriveFade to compute the same float expression.
                        want.push_back(a + (b - a) * g.next());
                    } else if (i < second + fadeLength) {
                        const float a = after.process(in[i]);
                        const float b = last.process(in[i]);
                        want.push_back(a + (b - a) * g.next());
                    } else {
                        want.push_back(last.process(in[i]));
                    }
                }
            }
            EXPECT_EQ(got, want) << what;
            // The waiting drive of 0.5 is what the stage ends on.
            EXPECT_EQ(fade.stage().drive, 0.5f) << what;
        }
    }
}

// setParams applies at once, also in the middle of a crossfade, and drops a waiting setting.
TEST(DriveFade, SetParamsEndsTheCrossfadeAtOnce) {
    DriveFade fade;
    fade.prepare(48000.0);
    fade.setParams(DriveModel::Tube, 0.2f, 0.0f, 1.0f);
    fade.follow(DriveModel::Fuzz, 0.6f, 0.0f, 1.0f);
    fade.follow(DriveModel::Lead, 0.6f, 0.0f, 1.0f);
    ASSERT_TRUE(fade.fading());
    // Applied while fading, with Lead still waiting; both the crossfade and the waiting setting
    // must go.
    fade.setParams(DriveModel::Crush, 0.3f, 0.0f, 1.0f);
    EXPECT_FALSE(fade.fading());
    fade.beginSubBlock();
    EXPECT_FALSE(fade.fading());
    EXPECT_EQ(fade.stage().type, DriveModel::Crush);
    // An unprepared Crush stage with no history is the reference for what the fade now renders.
    DriveStage direct;
    direct.setParams(DriveModel::Crush, 0.3f, 0.0f, 1.0f);
    const std::vector<float> in = sine(220.0, 48000.0, 0.7f, 256);
    std::vector<float> got;
    for (const float x : in)
        got.push_back(fade.process(x));
    // The crossfade never ran: the stage kept the states it had, all still at rest.
    EXPECT_EQ(got, render(direct, in));
}

struct CrushCase {
    float drive;
    float bias;
    float step;
    // Zero means the test skips the count check and checks only the step.
    int levels; // distinct outputs for inputs across [-1, 1]
};

TEST(DriveStageEdges, CrushQuantisesToTheBitDepthOfTheDrive) {
    // The level counts fit 2^(9−7·drive) − 1: 511 at drive 0, 3 at drive 1. At drive 0.5 this is
    // 2^5.5 − 1 ≈ 44.25, not an integer, so only the step of about 0.0452 is checked.
    const CrushCase cases[] = {
        {0.0f, 0.0f, 2.0f / 511.0f, 511}, // 9 bits
        {1.0f, 0.0f, 2.0f / 3.0f, 3},     // 2 bits
        {0.5f, 0.0f, 2.0f / (std::exp2(5.5f) - 1.0f), 0},
    };
    for (const CrushCase& c : cases) {
        DriveStage s;
        s.setParams(DriveModel::Crush, c.drive, c.bias, 1.0f);
        std::set<float> seen;
        for (int i = -20000; i <= 20000; ++i) {
            // Dividing by makeup removes the output gain, leaving raw quantiser levels over 40001
            // inputs spread across [-1, 1].
            const float level = s.shapeOnly(static_cast<float>(i) / 20000.0f) / s.makeup;
            const float steps = level / c.step;
            EXPECT_NEAR(steps, std::round(steps), 1e-3f) << level;
            seen.insert(level);
        }
        if (c.levels > 0) {
            EXPECT_EQ(static_cast<int>(seen.size()), c.levels) << c.drive;
        }
    }
}

TEST(DriveStageEdges, CrushBiasShiftsTheThresholdByHalfAStepAtMost) {
    struct Case {
        float bias;
        float x;
        float steps; // expected output in steps of 2/3
    };
    // At bias 0, 0.4 rounds to zero steps and 0.7 to one. Bias +1 lifts 0.4 to one step but leaves
    // 0.3 at zero; bias −1 pulls −0.4 down to −1 step instead.
    const Case cases[] = {
        {0.0f, 0.4f, 0.0f},    {1.0f, 0.4f, 1.0f},  {1.0f, 0.3f, 0.0f}, {-1.0f, 0.4f, 0.0f},
        {-1.0f, -0.4f, -1.0f}, {0.0f, -0.4f, 0.0f}, {0.0f, 0.7f, 1.0f}, {1.0f, 0.99f, 1.0f},
    };
    for (const Case& c : cases) {
        DriveStage s;
        s.setParams(DriveModel::Crush, 1.0f, c.bias, 1.0f);
        EXPECT_FLOAT_EQ(s.shapeOnly(c.x) / s.makeup, c.steps * 2.0f / 3.0f)
            << "bias " << c.bias << " x " << c.x;
    }
}

// At full drive the quantiser's dead zone swallows anything below two thirds.
TEST(DriveStageEdges, CrushAtFullDriveSilencesQuietInput) {
    for (double rate : kRates) {
        DriveStage s;
        s.prepare(rate);
        s.setParams(DriveModel::Crush, 1.0f, 0.0f, 1.0f);
        const std::size_t n = static_cast<std::size_t>(rate / 4);
        // A 0.5 sine stays wholly inside the dead zone, so the RMS must be exactly zero from the
        // first sample. A 0.95 sine must come through with RMS above 0.2.
        EXPECT_EQ(rms(render(s, sine(110.0, rate, 0.5f, n)), 0), 0.0);
        EXPECT_GT(rms(render(s, sine(110.0, rate, 0.95f, n)), n / 2), 0.2);
    }
}

// Bias -1 removes the negative half (the fundamental stays strong), bias +1 folds it up (a
// full-wave rectified sine has no fundamental); either way the 30 Hz blocker removes the DC.
TEST(DriveStageEdges, RectifierIsHalfWaveAtNegativeAndFullWaveAtPositiveBias) {
    // At bias −1 a negative input is dropped and a positive one doubles to 2·softClipCurve(0.5);
    // at bias +1 a negative input folds up to the same value. With the third argument 0 the bias
    // has no effect and the plain curve remains.
    EXPECT_EQ(DriveStage::rectifier(-0.5f, -1.0f, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(DriveStage::rectifier(-0.5f, 1.0f, 1.0f), 2.0f * softClipCurve(0.5f));
    EXPECT_FLOAT_EQ(DriveStage::rectifier(0.5f, -1.0f, 1.0f), 2.0f * softClipCurve(0.5f));
    EXPECT_FLOAT_EQ(DriveStage::rectifier(-0.5f, 0.3f, 0.0f), softClipCurve(-0.5f));

    for (double rate : kRates) {
        // One second of a 200 Hz tone at 0.25, measured over its second half.
        const std::size_t n = static_cast<std::size_t>(rate);
        const std::vector<float> in = sine(200.0, rate, 0.25f, n);
        DriveStage half;
        half.prepare(rate);
        half.setParams(DriveModel::Rectifier, 1.0f, -1.0f, 1.0f);
        DriveStage full;
        full.prepare(rate);
        full.setParams(DriveModel::Rectifier, 1.0f, 1.0f, 1.0f);
        const std::vector<float> h = render(half, in);
        const std::vector<float> f = render(full, in);
        // Half-wave output keeps a fundamental at least 0.8 of its 400 Hz harmonic; full-wave
        // output must keep under 2 %. In both cases the mean must be under 1 % of the RMS.
        EXPECT_GT(toneLevel(h, 200.0, rate, n / 2), 0.8 * toneLevel(h, 400.0, rate, n / 2));
        EXPECT_LT(toneLevel(f, 200.0, rate, n / 2), 0.02 * toneLevel(f, 400.0, rate, n / 2));
        EXPECT_LT(std::fabs(mean(h, n / 2)), 0.01 * rms(h, n / 2));
        EXPECT_LT(std::fabs(mean(f, n / 2)), 0.01 * rms(f, n / 2));
    }
}

// ---------------------------------------------------------------------------------------------
// The diode-pair node solver.

struct DiodeCase {
    const char* name;
    float g, is1, vt1, is2, vt2;
    float smallSignal; // currents up to this solve to within 0.1 %
};

// Each row is passed field by field to diodeNode; smallSignal bounds the accuracy check below.
const DiodeCase kDiodes[] = {
    {"germanium", 0.0002f, 2e-6f, 0.0491f, 2e-6f, 0.0491f, 3e-5f},
    {"germanium+bias", 0.0002f, 2e-6f, 0.0982f, 2e-6f, 0.0491f, 3e-5f},
    {"crunch", 1.0f / (680.0f * 14.705882f), 9.8e-12f, 0.1215f, 3e-13f, 0.075f, 5e-5f},
    {"crunch full", 1.0f / (680.0f * 382.3f), 9.8e-12f, 0.1215f, 3e-13f, 0.075f, 3e-6f},
    {"lead first", 1.0f / (4700.0f * 53.19149f), 2.5e-9f, 1.0f, 2.5e-9f, 1.0f, 1e-5f},
    {"lead second", 0.0011f, 3e-13f, 0.075f, 3e-13f, 0.075f, 3.5e-4f},
    {"lead third", 0.00001f, 2.5e-9f, 0.1255f, 2.5e-9f, 0.0302f, 5e-7f},
};

// Current balance at the node: zero at the solved voltage. Each term rises with v, so the residual
// is increasing and has a single root.
double nodeResidual(const DiodeCase& c, double v, double i) {
    return c.g * v + c.is1 * (std::exp(v / c.vt1) - 1.0) - c.is2 * (std::exp(-v / c.vt2) - 1.0) - i;
}

// Bisection on [-100, 100]: a positive residual means v is too high. Two hundred halvings shrink
// the interval below double resolution. When exp overflows to infinity the residual still has the
// right sign.
double referenceSolve(const DiodeCase& c, double i) {
    double lo = -100.0;
    double hi = 100.0;
    for (int k = 0; k < 200; ++k) {
        const double mid = 0.5 * (lo + hi);
        (nodeResidual(c, mid, i) > 0.0 ? hi : lo) = mid;
    }
    return lo;
}

TEST(DriveStageDiode, StaysWithinTwelveThermalVoltagesForAnyInput) {
    // The inputs include infinities, NaN, ±3e38 and signed zero; every output must be finite.
    const float inputs[] = {0.0f, 1e-45f, -1e-45f, 1e-38f, 3e-4f,    -3e-4f,    1.0f, -1.0f,
                            1e6f, -1e6f,  3e38f,   -3e38f, INFINITY, -INFINITY, NAN,  -0.0f};
    for (const DiodeCase& c : kDiodes) {
        // For example, germanium allows 12 × 0.0491 ≈ 0.589.
        const float lim = 12.0f * std::max(c.vt1, c.vt2);
        for (float i : inputs) {
            const float v = DriveStage::diodeNode(i, c.g, c.is1, c.vt1, c.is2, c.vt2);
            ASSERT_TRUE(std::isfinite(v)) << c.name << " i " << i;
            EXPECT_LE(std::fabs(v), lim) << c.name << " i " << i;
        }
    }
}

TEST(DriveStageDiode, SolvesSmallSignalsAndRisesMonotonically) {
    for (const DiodeCase& c : kDiodes) {
        float prev = -INFINITY;
        // 8001 currents across ±50 × smallSignal; each voltage must be no lower than the last.
        for (int k = -4000; k <= 4000; ++k) {
            const float i = c.smallSignal * 50.0f * static_cast<float>(k) / 4000.0f;
            const float v = DriveStage::diodeNode(i, c.g, c.is1, c.vt1, c.is2, c.vt2);
            EXPECT_GE(v, prev) << c.name << " i " << i;
            prev = v;
        }
        for (int k = -10; k <= 10; ++k) {
            const float i = c.smallSignal * static_cast<float>(k) / 10.0f;
            const double want = referenceSolve(c, i);
            const float v = DriveStage::diodeNode(i, c.g, c.is1, c.vt1, c.is2, c.vt2);
            // Within 0.1 % of the bisection result, plus 1e-7 absolute so that results near zero
            // do not fail.
            EXPECT_NEAR(v, want, 1e-3 * std::fabs(want) + 1e-7) << c.name << " i " << i;
        }
    }
}

TEST(DriveStageDiode, MatchedPairIsOddSymmetric) {
    for (const DiodeCase& c : kDiodes) {
        // Only rows with identical saturation currents and thermal voltages pass: germanium, lead
        // first and lead second.
        if (c.is1 != c.is2 || c.vt1 != c.vt2) continue;
        for (float i : {1e-7f, 1e-5f, 3e-4f, 3e-3f, 1.0f}) {
            const float up = DriveStage::diodeNode(i, c.g, c.is1, c.vt1, c.is2, c.vt2);
            const float down = DriveStage::diodeNode(-i, c.g, c.is1, c.vt1, c.is2, c.vt2);
            EXPECT_GT(up, 0.0f) << c.name;
            // The mirrored current must give the mirrored voltage to within a relative 1e-6.
            EXPECT_NEAR(up, -down, 1e-6f * up) << c.name << " i " << i;
        }
    }
}

} // namespace
} // namespace mirzobaltek
