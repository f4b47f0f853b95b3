// Parameters in the units of the sound: the voice's EngineParams and the delay's settings.

#include <gtest/gtest.h>

#include <cmath>

#include "plugin/engine_sync.h"

namespace mirzobaltek {
namespace {

TEST(EngineSync, EngineParametersTakeTheirUnits) {
    struct Case {
        uint32_t id;
        double plain;
        // A pointer to member, so a single loop can check a different EngineParams field for each
        // case.
        float EngineParams::*member;
        float expected;
    };
    const Case cases[] = {
        {kParamDecay, 1.0, &EngineParams::decaySec, 3.0f},
        {kParamAccentDecay, 0.0, &EngineParams::sweepTimeSec, 0.010f},
        {kParamSlideTime, 1.0, &EngineParams::slideSec, 0.360f},
        {kParamAccDecayTime, 0.0, &EngineParams::accDecaySec, 0.020f},
        {kParamVibDelay, 400.0, &EngineParams::vibDelaySec, 0.4f},
        {kParamSoftAttack, 1.0, &EngineParams::softAttackSec, 0.030f},
        {kParamAmpDecay, 0.0, &EngineParams::ampDecaySec, 0.016f},
        {kParamAccGain, 150.0, &EngineParams::accGain, 1.5f},
        {kParamLadder, 40.0, &EngineParams::ladder, 0.4f},
        {kParamResRange, 200.0, &EngineParams::resRange, 2.0f},
        {kParamVolume, -60.0, &EngineParams::volumeGain, 0.0f},
        {kParamVolume, -59.95, &EngineParams::volumeGain, 0.0f},
        {kParamVolume, -59.9, &EngineParams::volumeGain, 0.0010116f}, // shows -59.90 dB
        {kParamVolume, -6.0, &EngineParams::volumeGain, 0.5011872f},
        {kParamOverdrive, 0.0, &EngineParams::overdriveGain, 1.0f},
        {kParamOverdrive, -60.0, &EngineParams::overdriveGain, 0.0f},
        {kParamCutoff, 1.0, &EngineParams::cutoffHz, 5000.0f},
        {kParamTone, 0.0, &EngineParams::toneHz, 800.0f},
        {kParamTuning, -700.0, &EngineParams::tuningCents, -700.0f},
        {kParamAccentThreshold, 90.4, &EngineParams::accentThreshold, 90.0f},
        {kParamDistBias, -1.0, &EngineParams::distBias, -1.0f},
    };
    // One store serves every case, so each apply changes only its own id. Later cases for the same
    // id replace earlier ones.
    ParamStore params;
    for (const Case& c : cases) {
        params.apply(c.id, c.plain);
        // The tolerance scales with the expected value. For 3.0 it allows 1e-5 × 4 = 4e-5.
        EXPECT_NEAR(engineParamsFrom(params).*c.member, c.expected,
                    1e-5f * (1.0f + std::fabs(c.expected)))
            << "id " << c.id << " plain " << c.plain;
    }
    // -60 and -59.95 dB give exactly zero, while -59.9 gives 10^(-59.9/20) ≈ 0.0010116. This
    // checks that a value just above the floor is audible too.
    params.apply(kParamVolume, -59.8);
    EXPECT_GT(engineParamsFrom(params).volumeGain, 0.0f);

    // The choices arrive as the engine's enums; read back as their numbers.
    struct ChoiceCase {
        uint32_t id;
        double plain;
        // Captureless lambdas convert to this plain function pointer, reading each enum back as
        // its number.
        int32_t (*member)(const EngineParams&);
        int32_t expected;
    };
    // The expected values show each plain value landing on its nearest choice: 0.6 gives 1, 8.49
    // gives 8 and 1.5 gives 2.
    const ChoiceCase choiceCases[] = {
        {kParamWaveform, 0.6, [](const EngineParams& e) { return int32_t(e.waveform); }, 1},
        {kParamDistType, 8.49, [](const EngineParams& e) { return int32_t(e.distType); }, 8},
        {kParamMuffler, 2.0, [](const EngineParams& e) { return int32_t(e.muffler); }, 2},
        {kParamSweepSpeed, 1.5, [](const EngineParams& e) { return int32_t(e.sweepSpeed); }, 2},
    };
    for (const ChoiceCase& c : choiceCases) {
        params.apply(c.id, c.plain);
        EXPECT_EQ(c.member(engineParamsFrom(params)), c.expected) << "id " << c.id;
    }
    // A choice whose engine field is a bool rather than an enum.
    params.apply(kParamAccentHold, 1.0);
    EXPECT_TRUE(engineParamsFrom(params).accentHold);
}

TEST(EngineSync, DelayTimeIsSyncedOrFree) {
    struct Case {
        DelaySync sync;
        double division; // delay_div label index
        double freeTime; // delay_time plain value
        double tempo;
        float seconds;
    };
    const Case cases[] = {
        {DelaySync::Synced, 5, 0.0, 120.0, 0.375f}, // 1/8. at 120 BPM
        {DelaySync::Synced, 7, 0.0, 60.0, 1.0f},    // 1/4 at 60 BPM
        {DelaySync::Synced, 7, 0.0, 0.5, 0.5f},     // no usable tempo: 120 BPM
        {DelaySync::Free, 7, 0.0, 120.0, 0.020f},   // the bottom of the time range
        {DelaySync::Free, 7, 1.0, 120.0, 2.0f},
    };
    for (const Case& c : cases) {
        // A fresh store for each case, so sync, division and time never carry over from the
        // previous case.
        ParamStore params;
        params.apply(kParamDelaySync, static_cast<double>(c.sync));
        params.apply(kParamDelayDiv, c.division);
        params.apply(kParamDelayTime, c.freeTime);
        // Settings are read through a lookup of real values, with the tempo passed separately.
        // Division 5 at 120 BPM, where a beat lasts 0.5 s, gives 0.75 × 0.5 = 0.375 s.
        const DelaySettings d =
            delaySettingsFrom([&](uint32_t id) { return params.real(id); }, c.tempo);
        EXPECT_NEAR(d.seconds, c.seconds, 1e-6f) << c.division << " " << c.tempo;
        // Every case expects stereo routing, whether synced or free.
        EXPECT_EQ(d.mode, DelayRouting::Stereo);
    }
}

} // namespace
} // namespace mirzobaltek
