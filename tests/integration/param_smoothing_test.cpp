// Moving a control while a note sounds, through the module: a step of any control that scales
// or mixes the signal, or of the filter's, must not click, that is make a sample-to-sample jump
// larger than the note itself makes with either setting; and a knob dragged at the editor's 30
// values a second must sound as smooth as the same sweep sent every sample.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "dsp/ramp.h"
#include "host/test_host.h"
#include "params/param_ids.h"

namespace {

using namespace mirzobaltek; // the parameter ids

constexpr double kRate = 48000.0;
constexpr uint32_t kBlock = 512;

// A parameter at a plain value.
struct Setting {
    clap_id id;
    double value;
};

// A held note at a steady level through a low filter and no drive, so that a click stands out
// of its gentle slopes.
std::vector<Setting> steadyNote() {
    return {{kParamMode, 0.0},        {kParamCutoff, 0.35},    {kParamResonance, 0.3},
            {kParamEnvMod, 0.0},      {kParamAmpSustain, 1.0}, {kParamAmpDecay, 0.2},
            {kParamAccentDecay, 1.0}, {kParamDistMix, 0.0},    {kParamDelayOn, 0.0},
            {kParamDelaySync, 0.0},   {kParamDelayTime, 0.2},  {kParamDelayFeedback, 50.0},
            {kParamDelayMix, 0.5}};
}

struct Render {
    std::vector<float> left, right;
};

// The note from sample 0 for `frames` samples, with `before` set before the first block and
// `events` (absolute times) on the way.
Render play(const std::vector<Setting>& before, const mbtest::EventList& events, uint32_t frames,
            double velocity = 0.8) {
    mbtest::Module module;
    mbtest::Host host;
    mbtest::Instance inst(module, host);
    EXPECT_TRUE(inst.activate(kRate, 1, kBlock));
    mbtest::EventList setup;
    for (const Setting& s : before)
        setup.paramValue(0, s.id, s.value);
    inst.params()->flush(inst.clapPlugin(), setup.clap(), nullptr);
    mbtest::EventList all = events;
    all.noteOn(0, 36, velocity);
    inst.render(frames, kBlock, &all);
    return {inst.left(), inst.right()};
}

// The largest sample-to-sample difference of either channel over [begin, end).
float largestJump(const Render& r, size_t begin, size_t end) {
    float jump = 0.0f;
    for (const std::vector<float>* ch : {&r.left, &r.right})
        for (size_t i = std::max<size_t>(begin, 1); i < std::min(end, ch->size()); ++i)
            jump = std::max(jump, std::fabs((*ch)[i] - (*ch)[i - 1]));
    return jump;
}

// The steps fall inside blocks, on no sub-block boundary of the voice's own, at eight points of
// the note's cycle (C2, 65.4 Hz, 734 samples): a click depends on where in the wave it falls.
constexpr uint32_t kStepAt = 19237;
constexpr uint32_t kPhases = 8;
constexpr uint32_t kPhaseSpacing = 92;

struct StepCase {
    const char* name;
    clap_id id;
    double from, to;
    std::vector<Setting> extra; // settings the case needs besides the steady note
    double velocity = 0.8;
    // The filter's controls move the resonant filter, which rings however the move is made: they
    // are also held against the move sent as a ramp.
    bool againstRamp = false;
};

class ParamStep : public ::testing::TestWithParam<StepCase> {};

// The stepped render against the same note played with the old value and with the new one all
// along (and for the filter's controls with the change sent as a ramp, a value every sample for
// kRampSeconds): around the step, and for as long as the delay takes to bring it back, it jumps
// no more from one sample to the next than any of them, but for the slope of the ramp itself (a
// tenth).
TEST_P(ParamStep, MakesNoJumpBeyondTheNotesOwn) {
    const StepCase& c = GetParam();
    std::vector<Setting> base = steadyNote();
    base.insert(base.end(), c.extra.begin(), c.extra.end());
    const uint32_t frames = kStepAt + 9600;
    std::vector<Setting> before = base;
    before.push_back({c.id, c.from});
    std::vector<Setting> after = base;
    after.push_back({c.id, c.to});
    const uint32_t rampLength = rampSamples(kRampSeconds, static_cast<float>(kRate));
    const Render old = play(before, {}, frames, c.velocity);
    const Render now = play(after, {}, frames, c.velocity);
    const size_t begin = kStepAt - 256;
    float own = std::max(largestJump(old, begin, frames), largestJump(now, begin, frames));
    EXPECT_GT(own, 0.0f);
    float worst = 0.0f;
    for (uint32_t phase = 0; phase < kPhases; ++phase) {
        const uint32_t at = kStepAt + phase * kPhaseSpacing;
        mbtest::EventList step;
        step.paramValue(at, c.id, c.to);
        mbtest::EventList ramp;
        for (uint32_t t = 1; t <= rampLength; ++t)
            ramp.paramValue(at + t - 1, c.id, c.from + (c.to - c.from) * t / rampLength);
        const Render stepped = play(before, step, frames, c.velocity);
        for (size_t i = 0; i < at; ++i)
            ASSERT_EQ(stepped.left[i], old.left[i]) << "nothing moves before the step at " << at;
        worst = std::max(worst, largestJump(stepped, begin, frames));
        if (c.againstRamp)
            own = std::max(own, largestJump(play(before, ramp, frames, c.velocity), begin, frames));
    }
    std::printf("%-10s largest jump: steady%s %.5f, stepped %.5f\n", c.name,
                c.againstRamp ? " or ramped" : "", own, worst);
    EXPECT_LE(worst, own * 1.1f) << c.name;
}

// The drive cases hear the drive stage; the filter cases a resonant filter, with the envelope or
// the accent's sweep still open; the delay cases echoes of 50 ms, and Width two lines that
// differ.
const std::vector<Setting> kRectifier = {{kParamDistMix, 1.0}, {kParamDistType, 5.0}};
const std::vector<Setting> kOverdriveModel = {{kParamDistMix, 1.0}, {kParamDistType, 1.0}};
const std::vector<Setting> kDriveOn = {{kParamDistMix, 1.0}, {kParamDrive, 0.5}};
const std::vector<Setting> kResonant = {{kParamResonance, 0.9}};
const std::vector<Setting> kResonantEnvelope = {{kParamResonance, 0.9}, {kParamDecay, 1.0}};
const std::vector<Setting> kDelayOn = {{kParamDelayOn, 1.0}};
const std::vector<Setting> kPingPong = {{kParamDelayOn, 1.0}, {kParamDelayMode, 2.0}};

INSTANTIATE_TEST_SUITE_P(
    Controls, ParamStep,
    ::testing::Values(StepCase{"Volume", kParamVolume, -30.0, 0.0, {}},
                      StepCase{"Overdrive", kParamOverdrive, 0.0, 24.0, {}},
                      StepCase{"Drive", kParamDrive, 0.0, 1.0, kRectifier},
                      StepCase{"DistBias", kParamDistBias, -0.6, 0.6, kOverdriveModel},
                      StepCase{"DistMix", kParamDistMix, 0.0, 1.0, {{kParamDrive, 0.8}}},
                      StepCase{"DistType", kParamDistType, 0.0, 5.0, kDriveOn},
                      StepCase{"Tone", kParamTone, 0.0, 1.0, {{kParamCutoff, 0.8}}},
                      StepCase{"Muffler", kParamMuffler, 0.0, 2.0, {}},
                      StepCase{"Cutoff", kParamCutoff, 0.3, 0.6, kResonant, 0.8, true},
                      StepCase{"Resonance", kParamResonance, 0.0, 0.95, {}, 0.8, true},
                      StepCase{"EnvMod", kParamEnvMod, 1.0, 0.0, kResonantEnvelope, 0.8, true},
                      StepCase{"Accent", kParamAccent, 0.0, 1.0, kResonant, 1.0, true},
                      StepCase{"DelayMix", kParamDelayMix, 0.0, 1.0, kDelayOn},
                      StepCase{"Feedback", kParamDelayFeedback, 0.0, 50.0, kDelayOn},
                      StepCase{"Width", kParamDelayWidth, 0.0, 200.0, kPingPong},
                      StepCase{"Routing", kParamDelayMode, 0.0, 2.0, kDelayOn},
                      StepCase{"DelayOn", kParamDelayOn, 0.0, 1.0, {}},
                      StepCase{"DelayOff", kParamDelayOn, 1.0, 0.0, {}}),
    [](const ::testing::TestParamInfo<StepCase>& param) { return std::string(param.param.name); });

// High-frequency energy: the sum of squared second differences (a +12 dB per octave weighting).
double highEnergy(const std::vector<float>& x, size_t begin, size_t end) {
    double e = 0.0;
    for (size_t i = begin + 2; i < end; ++i) {
        const double d = static_cast<double>(x[i]) - 2.0 * x[i - 1] + x[i - 2];
        e += d * d;
    }
    return e;
}

struct DragCase {
    const char* name;
    clap_id id;
    double from, to;
    std::vector<Setting> extra;
};

class KnobDrag : public ::testing::TestWithParam<DragCase> {};

// A drag over half a second: once with a value every sample, once with a value every editor
// tick (30 a second), each the value the knob has reached at that time.
TEST_P(KnobDrag, AtThirtyValuesASecondIsAsSmoothAsPerSample) {
    const DragCase& c = GetParam();
    std::vector<Setting> before = steadyNote();
    before.insert(before.end(), c.extra.begin(), c.extra.end());
    before.push_back({c.id, c.from});
    constexpr uint32_t kStart = 9600;
    constexpr uint32_t kLength = 24000;
    constexpr uint32_t kTick = 1600; // 1/30 s
    const auto valueAt = [&](uint32_t t) {
        return c.from + (c.to - c.from) * static_cast<double>(t) / kLength;
    };
    mbtest::EventList perSample;
    mbtest::EventList perTick;
    for (uint32_t t = 1; t <= kLength; ++t) {
        perSample.paramValue(kStart + t, c.id, valueAt(t));
        if (t % kTick == 0) perTick.paramValue(kStart + t, c.id, valueAt(t));
    }
    const uint32_t frames = kStart + kLength + 4800;
    const Render smooth = play(before, perSample, frames);
    const Render stepped = play(before, perTick, frames);
    const double want = highEnergy(smooth.left, kStart, frames);
    const double got = highEnergy(stepped.left, kStart, frames);
    std::printf("%-10s high-frequency energy: per sample %.6g, per tick %.6g\n", c.name, want, got);
    EXPECT_LE(got, want * 1.05) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Controls, KnobDrag,
    ::testing::Values(DragCase{"Volume", kParamVolume, -30.0, 0.0, {}},
                      DragCase{"Drive", kParamDrive, 0.0, 1.0, kRectifier},
                      DragCase{"Cutoff", kParamCutoff, 0.3, 0.8, kResonant},
                      DragCase{"DelayMix", kParamDelayMix, 0.0, 1.0, kDelayOn}),
    [](const ::testing::TestParamInfo<DragCase>& param) { return std::string(param.param.name); });

} // namespace
