#pragma once
// What follows the drive: the tone low-pass, the muffler (a soft knee and its make-up gain), a
// 12 Hz DC blocker, the volume and a hard limit to [-1, 1]. What leaves the muffler, held to
// [-4, 4], is kept as fmSignal for the filter FM of the next sample.
//   tone += (x - tone) toneCoef;  m = knee(tone) x gain;  dc += (m - dc) dcCoef
//   out = clamp((m - dc) volume, -1, 1)
// setCoefficients on every parameter change, reset at activation, beginSubBlock before each
// sub-block, tick once per sample (tick<true> while moving() says a setting moves).
//
// Settings move rather than jump once the voice is heard (ramp.h): the volume per sample, the
// tone corner once per sub-block, and a change of muffler as a crossfade from the old curve to
// the new; a muffler chosen during that crossfade waits for its end.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "dsp/engine_params.h"
#include "dsp/primitives.h"
#include "dsp/ramp.h"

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

    // Coefficients, as the current sample uses them.
    float toneCoef = 0.0f;
    float mufflerKnee = 0.0f;
    float mufflerGain = 1.0f;
    float dcCoef = 0.0f;
    float volume = 0.5f;

    // Where the moving settings are heading.
    LinearRamp toneRamp;
    LinearRamp volumeRamp;
    LinearRamp mufflerFade; // 0 -> 1: the share of the new muffler curve
    MufflerSetting fromMuffler{0.0f, 1.0f};
    int waitingMuffler = -1; // the muffler to crossfade to next, -1 none
    std::uint32_t rampLength = 1;
    std::uint32_t fadeLength = 1;

    // State.
    float toneLp = 0.0f;
    float dcLp = 0.0f;
    float fmSignal = 0.0f;

    // smooth: the voice is heard, so the settings move rather than jump.
    void setCoefficients(const EngineParams& p, float sr, bool smooth) {
        rampLength = rampSamples(kRampSeconds, sr);
        fadeLength = rampSamples(kCrossfadeSeconds, sr);
        const std::uint32_t ramp = smooth ? rampLength : 0;
        toneRamp.moveTo(onePoleCoef(std::min(std::max(p.toneHz, kMinToneHz), 0.45f * sr), sr),
                        ramp);
        volumeRamp.moveTo(p.volumeGain, ramp);
        const auto m = static_cast<std::size_t>(p.muffler);
        const int muffler = m < std::size(kMufflers) ? static_cast<int>(m) : 0;
        if (!smooth) {
            toneCoef = toneRamp.value;
            volume = volumeRamp.value;
            mufflerFade.snap(1.0f);
            waitingMuffler = -1;
            setMuffler(muffler);
        } else if (mufflerFade.moving()) {
            waitingMuffler = muffler;
        } else if (!isMuffler(muffler)) {
            fadeToMuffler(muffler);
        }
    }
    // Clears the states and sets the DC blocker for the rate; the settings arrive where they
    // head for.
    void reset(float sr) {
        toneLp = dcLp = fmSignal = 0.0f;
        dcCoef = onePoleCoef(kDcBlockHz, sr);
        toneRamp.snap(toneRamp.target);
        volumeRamp.snap(volumeRamp.target);
        toneCoef = toneRamp.value;
        volume = volumeRamp.value;
        if (mufflerFade.moving()) mufflerFade.snap(1.0f);
        if (waitingMuffler >= 0) setMuffler(waitingMuffler);
        waitingMuffler = -1;
    }

    bool moving() const { return volumeRamp.moving() || mufflerFade.moving(); }
    // Before a sub-block of n samples: the tone corner moves on, a waiting muffler sets off.
    void beginSubBlock(std::uint32_t n) {
        if (toneRamp.moving()) {
            toneRamp.advance(n);
            toneCoef = toneRamp.value;
        }
        if (waitingMuffler >= 0 && !mufflerFade.moving()) {
            if (!isMuffler(waitingMuffler)) fadeToMuffler(waitingMuffler);
            waitingMuffler = -1;
        }
    }

    template <bool Moving = false> [[gnu::always_inline]] float tick(float x) {
        toneLp += (x - toneLp) * toneCoef;
        float out = toneLp;
        if constexpr (Moving) {
            out = muffle(out, mufflerKnee, mufflerGain);
            if (mufflerFade.moving()) {
                const float from = muffle(toneLp, fromMuffler.knee, fromMuffler.gain);
                out = from + (out - from) * mufflerFade.next();
            }
            volume = volumeRamp.next();
        } else if (mufflerKnee > 0.0f) {
            out = softKnee(out, mufflerKnee) * mufflerGain;
        }
        fmSignal = std::min(std::max(out, -kFmLimit), kFmLimit);
        dcLp += (out - dcLp) * dcCoef;
        return std::min(std::max((out - dcLp) * volume, -1.0f), 1.0f);
    }

private:
    static float muffle(float x, float knee, float gain) {
        return knee > 0.0f ? softKnee(x, knee) * gain : x;
    }
    bool isMuffler(int m) const {
        return kMufflers[m].knee == mufflerKnee && kMufflers[m].gain == mufflerGain;
    }
    void setMuffler(int m) {
        mufflerKnee = kMufflers[m].knee;
        mufflerGain = kMufflers[m].gain;
    }
    void fadeToMuffler(int m) {
        fromMuffler = {mufflerKnee, mufflerGain};
        setMuffler(m);
        mufflerFade.snap(0.0f);
        mufflerFade.moveTo(1.0f, fadeLength);
    }
};

} // namespace mirzobaltek
