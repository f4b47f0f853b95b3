// The voice's moving settings: before the first sample after prepare or reset every setting
// applies at once, so a render whose settings are made before it starts sounds exactly as they
// say; after that a control that scales the signal moves to its new value in a straight line over
// kRampSeconds, from the sample the change arrives at.

#include "dsp/acid_engine.h"
#include "dsp/ramp.h"
#include "dsp/voice_probe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace mirzobaltek {
namespace {

using voiceprobe::flatParams;
using voiceprobe::makeEngine;
using voiceprobe::render;
using voiceprobe::samplesOf;
using voiceprobe::Signal;

// Every kind of moving setting away from its default.
EngineParams moved() {
    return {.cutoffHz = 1200.0f,
            .resonance = 0.8f,
            .envMod = 0.9f,
            .accent = 1.0f,
            .drive = 0.7f,
            .toneHz = 3000.0f,
            .distType = DriveModel::Rectifier,
            .distMix = 0.5f,
            .volumeGain = 1.0f,
            .overdriveGain = 2.0f,
            .muffler = Muffler::Hard};
}

TEST(AcidEngineSmoothing, SettingsBeforeTheFirstSampleApplyAtOnce) {
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        const std::size_t frames = samplesOf(0.2, rate);
        AcidEngine direct = makeEngine(moved(), rate);
        AcidEngine changed = makeEngine(EngineParams{}, rate);
        changed.setParams(moved());
        direct.noteOnStep(45, true, false);
        changed.noteOnStep(45, true, false);
        const Signal want = render(direct, frames, 100);
        EXPECT_EQ(render(changed, frames, 100), want) << rate;

        // Heard, the voice ramps; after a reset nothing is heard again.
        changed.setParams(EngineParams{});
        render(changed, 300, 100);
        changed.reset();
        changed.setParams(moved());
        direct.reset();
        direct.noteOnStep(45, true, false);
        changed.noteOnStep(45, true, false);
        EXPECT_EQ(render(changed, frames, 100), render(direct, frames, 100)) << rate;
    }
}

// The same voice with and without a change of volume after it has been heard: the changed one
// is the other times a gain falling in equal steps from 1 to 0 over the ramp (within the float
// rounding of those steps), from the first sample after the change, and silent from the ramp's
// end.
TEST(AcidEngineSmoothing, AVolumeChangeRampsFromItsSample) {
    EngineParams p = flatParams(2000.0f);
    p.volumeGain = 1.0f;
    AcidEngine voice = makeEngine(p, 48000.0);
    voice.noteOnStep(45, false, false);
    render(voice, 4800, 64);
    AcidEngine unchanged = voice;
    p.volumeGain = 0.0f;
    voice.setParams(p);
    const std::uint32_t ramp = rampSamples(kRampSeconds, 48000.0f);
    const Signal got = render(voice, ramp + 100, 37);
    const Signal ref = render(unchanged, ramp + 100, 37);
    for (std::uint32_t i = 0; i + 1 < ramp; ++i) {
        const float gain = 1.0f - static_cast<float>(i + 1) / static_cast<float>(ramp);
        ASSERT_NEAR(got[i], ref[i] * gain, 3e-5f * std::fabs(ref[i]) + 1e-7f) << i;
    }
    for (std::uint32_t i = ramp - 1; i < got.size(); ++i)
        ASSERT_EQ(got[i], 0.0f) << i;
}

} // namespace
} // namespace mirzobaltek
