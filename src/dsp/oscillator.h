#pragma once
// The voice's oscillator: the glide towards the note's pitch, the delayed vibrato and the drift,
// a falling ramp or a square with polyBLEP-corrected edges, the square's droop high-pass and
// level, and the soft knee in front of the ladder.
//   hz = tuning x glided pitch x 2^((vibrato + drift) / 1200), held to [8, 0.45 sr]
//   ramp:   1 - 2t + blep(t)
//   square: (+-1 + blep(t) - blep(t + 1/2) - droop) x 6/13
// setCoefficients on every parameter change, tick once per sample. Once the voice is heard the
// overdrive gain into the knee moves over a short ramp (ramp.h), taken by tick<true>.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "dsp/core/sine_table.h"
#include "dsp/engine_params.h"
#include "dsp/inline_exp.h"
#include "dsp/primitives.h"
#include "dsp/ramp.h"

namespace mirzobaltek {

inline constexpr float kCentToOct = 0.00083333335f; // 1/1200

// Two-sample polynomial correction of a unit step at phase 0 (t in [0, 1), dt = increment).
inline float polyBlep(float t, float dt) {
    if (dt <= 0.0f) return 0.0f;
    if (t < dt) {
        const float u = t / dt;
        return 2.0f * u - u * u - 1.0f;
    }
    if (t > 1.0f - dt) {
        const float u = (t - 1.0f) / dt;
        return u * u + 2.0f * u + 1.0f;
    }
    return 0.0f;
}

struct Oscillator {
    // The square leaves the waveshaper 6/13 of the ramp's level (about 6.7 dB below).
    static constexpr float kSquareLevel = 0.46153846f;
    // The knee in front of the ladder: the overdrive gain pushes the wave into it.
    static constexpr float kInputKnee = 1.5f;
    // After its delay the vibrato fades in over 80 ms.
    static constexpr float kVibFadeSec = 0.08f;
    static constexpr float kVibFadeRate = 1.0f / kVibFadeSec;
    static_assert(kVibFadeRate == 12.5f);

    // Coefficients.
    float sr = 48000.0f;
    float invSr = 1.0f / 48000.0f;
    float nyquistLimit = 0.45f * 48000.0f;
    float tuningRatio = 0.0f;
    float slideCoef = 1.0f;
    float vibStep = 0.0f; // vibrato rate / sample rate
    float vibDelaySec = 0.06f;
    float vibDepthCents = 25.0f;
    float droopCoef = 0.0f;
    float inputGain = 1.0f; // the overdrive gain into the knee
    LinearRamp inputGainRamp;
    bool square = false;
    const float* sine = plugincore::sinTable().data();

    // State.
    float hz = 110.0f; // the gliding pitch
    float phase = 0.0f;
    float droopLp = 0.0f;
    float vibPhase = 0.0f;
    float vibTime = 0.0f; // since the note began, s
    float vibCents = 0.0f;

    // smooth: the voice is heard, so the input gain moves rather than jumps.
    void setCoefficients(const EngineParams& p, float sampleRate, bool smooth) {
        sr = sampleRate;
        invSr = 1.0f / sampleRate;
        nyquistLimit = 0.45f * sampleRate;
        tuningRatio = std::exp2(p.tuningCents * kCentToOct);
        slideCoef = p.slideSec <= 0.0f ? 1.0f : 1.0f - std::exp(-1.0f / (sampleRate * p.slideSec));
        vibStep = p.vibRateHz / sampleRate;
        vibDelaySec = p.vibDelaySec;
        vibDepthCents = p.vibDepthCents;
        droopCoef = onePoleCoef(std::min(std::max(p.droopHz, 0.5f), 0.4f * sampleRate), sampleRate);
        inputGainRamp.moveTo(p.overdriveGain, smooth ? rampSamples(kRampSeconds, sampleRate) : 0);
        if (!smooth) inputGain = inputGainRamp.value;
        square = p.waveform != Waveform::Sawtooth;
    }
    // Silent state at pitch hzNow; coefficients stay, the input gain where it heads for.
    void reset(float hzNow) {
        inputGainRamp.snap(inputGainRamp.target);
        inputGain = inputGainRamp.value;
        hz = hzNow;
        phase = droopLp = 0.0f;
        vibPhase = vibTime = vibCents = 0.0f;
    }
    // A new note that does not glide starts its vibrato delay again.
    void restartVibrato() { vibPhase = vibTime = 0.0f; }

    // One sample towards targetHz. steadyPitch is 2^(driftCents / 1200), the pitch factor while
    // the vibrato is off; vibrato says whether it is on for this note.
    template <bool Moving = false>
    [[gnu::always_inline]] float tick(float targetHz, float steadyPitch, float driftCents,
                                      bool vibrato) {
        if constexpr (Moving) inputGain = inputGainRamp.next();
        hz += (targetHz - hz) * slideCoef;
        float pitch = steadyPitch;
        if (vibrato) {
            vibTime += invSr;
            vibPhase += vibStep;
            if (vibPhase >= 1.0f) vibPhase -= 1.0f;
            const float r = vibTime - vibDelaySec;
            const float fade = r <= 0.0f ? 0.0f : (r >= kVibFadeSec ? 1.0f : kVibFadeRate * r);
            vibCents = sineAt(vibPhase) * vibDepthCents * fade;
            pitch = std::exp2((vibCents + driftCents) * kCentToOct);
        } else {
            vibCents = 0.0f;
        }
        const float f = std::min(std::max(tuningRatio * hz * pitch, 8.0f), nyquistLimit);
        const float dt = f / sr;
        phase += dt;
        if (phase >= 1.0f) phase -= 1.0f;
        float x;
        if (square) {
            float t = phase;
            float t2 = t + 0.5f;
            if (t2 >= 1.0f) {
                t2 -= 1.0f;
                // Rounding can carry t + 0.5 to 1 while t is still below 0.5.
                if (t < 0.5f) {
                    t = 0.49999997f;
                    t2 = 0.0f;
                }
            }
            const float naive = t < 0.5f ? 1.0f : -1.0f;
            x = naive + polyBlep(t, dt) - polyBlep(t2, dt);
            droopLp += (x - droopLp) * droopCoef;
            x = (x - droopLp) * kSquareLevel;
        } else {
            x = 1.0f - 2.0f * phase + polyBlep(phase, dt);
        }
        return softKnee(x * inputGain, kInputKnee);
    }

private:
    float sineAt(float p) const {
        if (p < 0.0f || p >= 1.0f) p -= std::floor(p);
        const float pos = p * static_cast<float>(plugincore::kSinTableSize);
        std::uint32_t i = static_cast<std::uint32_t>(pos);
        if (i >= plugincore::kSinTableSize) i = plugincore::kSinTableSize - 1;
        const float w = pos - static_cast<float>(i);
        return sine[i] + (sine[i + 1] - sine[i]) * w;
    }
};

} // namespace mirzobaltek
