#pragma once
// What follows the drive: the tone low-pass, the muffler (a soft knee and its make-up gain), a
// 12 Hz DC blocker, the volume and a hard limit to [-1, 1]. What leaves the muffler, held to
// [-4, 4], is kept as fmSignal for the filter FM of the next sample.
//   tone += (x - tone) toneCoef;  m = knee(tone) x gain;  dc += (m - dc) dcCoef
//   out = clamp((m - dc) volume, -1, 1)
// setCoefficients on every parameter change, reset at activation, tick once per sample.

#include <algorithm>
#include <cstddef>

#include "dsp/engine_params.h"
#include "dsp/primitives.h"

namespace mirzobaltek {

struct OutputStage {
    static constexpr float kDcBlockHz = 12.0f;
    static constexpr float kMinToneHz = 200.0f;
    static constexpr float kFmLimit = 4.0f;

    // Knee and make-up gain of each muffler setting; peaks approach 2 x knee x gain (Soft about
    // 1.11, Hard about 0.93). Off has no knee and leaves the signal untouched.
    struct MufflerSetting {
        float knee;
        float gain;
    };
    static constexpr MufflerSetting kMufflers[kMufflerCount] = {
        {0.0f, 1.0f},
        {0.45f, 1.236715f},
        {0.22f, 2.108037f},
    };

    // Coefficients.
    float toneCoef = 0.0f;
    float mufflerKnee = 0.0f;
    float mufflerGain = 1.0f;
    float dcCoef = 0.0f;
    float volume = 0.5f;

    // State.
    float toneLp = 0.0f;
    float dcLp = 0.0f;
    float fmSignal = 0.0f;

    void setCoefficients(const EngineParams& p, float sr) {
        toneCoef = onePoleCoef(std::min(std::max(p.toneHz, kMinToneHz), 0.45f * sr), sr);
        const auto m = static_cast<std::size_t>(p.muffler);
        const MufflerSetting setting = m < std::size(kMufflers) ? kMufflers[m] : kMufflers[0];
        mufflerKnee = setting.knee;
        mufflerGain = setting.gain;
        volume = p.volumeGain;
    }
    // Clears the states and sets the DC blocker for the rate.
    void reset(float sr) {
        toneLp = dcLp = fmSignal = 0.0f;
        dcCoef = onePoleCoef(kDcBlockHz, sr);
    }

    [[gnu::always_inline]] float tick(float x) {
        toneLp += (x - toneLp) * toneCoef;
        float out = toneLp;
        if (mufflerKnee > 0.0f) out = softKnee(out, mufflerKnee) * mufflerGain;
        fmSignal = std::min(std::max(out, -kFmLimit), kFmLimit);
        dcLp += (out - dcLp) * dcCoef;
        return std::min(std::max((out - dcLp) * volume, -1.0f), 1.0f);
    }
};

} // namespace mirzobaltek
