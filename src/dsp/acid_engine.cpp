// The voice's signal path: coefficients derived from the parameters, and the renderer that
// works in sub-blocks of 8 samples so that the cutoff, the ladder's tangents, the drift and the
// pitch factor are computed once per sub-block rather than per sample.
#include "dsp/acid_engine.h"

#include <algorithm>
#include <cmath>

#include "dsp/core/sine_table.h"
#include "dsp/ladder.h"

namespace mirzobaltek {

namespace {

constexpr float kCentToOct = 0.00083333335f; // 1/1200
// The square leaves the waveshaper 6/13 of the ramp's level (about 6.7 dB below).
constexpr float kSquareLevel = 0.46153846f;
constexpr float kOverdriveKnee = 1.5f;
constexpr float kVibFadeSec = 0.08f;

inline float clampF(float x, float lo, float hi) {
    return std::min(std::max(x, lo), hi);
}

} // namespace

float AcidEngine::softClip(float x) {
    return softClipCurve(x);
}

float AcidEngine::softKnee(float x, float knee) {
    const float a = std::fabs(x);
    if (knee >= a) return x;
    const float e = a - knee;
    const float r = knee + e / (e / knee + 1.0f);
    return x < 0.0f ? -r : r;
}

float AcidEngine::polyBlep(float t, float dt) {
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

float AcidEngine::onePole(float hz, float sampleRate) {
    return onePoleCoef(hz, sampleRate);
}

void AcidEngine::prepare(double sampleRate, std::uint32_t) {
    sr = sampleRate > 0.0 ? sampleRate : 48000.0;
    driveStage.prepare(sr);
    reset();
    updateDerived();
}

void AcidEngine::reset() {
    // Empties the stack and silences amplifier, envelopes, accent charge and shot.
    allSoundOff();
    s1 = s2 = s3 = s4 = 0.0f;
    oscPhase = droopLp = dcLp = toneLp = fmSignal = 0.0f;
    accentLevel = modWheel = 0.0f;
    vibOn = vibPhase = vibTime = vibCents = 0.0f;
    noteDriftCents = driftCents = 0.0f;
    driftTime = 0.0;
    currentHz = targetHz;
    driveStage.reset();
    dcCoef = onePole(12.0f, static_cast<float>(sr));
    rngState = 12346;
}

void AcidEngine::setParams(const EngineParams& p) {
    prm = p;
    updateDerived();
}

void AcidEngine::updateDerived() {
    const float s = static_cast<float>(sr);
    srF = s;
    invSr = 1.0f / s;
    nyquistLimit = 0.45f * s;

    tuningRatio = std::exp2(prm.tuningCents * kCentToOct);

    // ln(1000) over three decay times: a tenth after one, a thousandth after three.
    const auto decayToThousandth = [s](float sec) {
        const float t = 3.0f * sec;
        return t <= 0.0f ? 0.0f : std::exp(-6.9077554f / (t * s));
    };
    filterDecayCoef = decayToThousandth(prm.decaySec);
    accentDecayCoef = decayToThousandth(prm.accDecaySec);

    attackCoef =
        prm.softAttackSec <= 0.0f ? 1.0f : 1.0f - std::exp(-1.0f / (prm.softAttackSec * s));
    accentAttackCoef = 1.0f - std::exp(-1.0f / (s * 0.0022f));
    releaseCoef = 1.0f - std::exp(-1.0f / (s * 0.006f));

    const float ampTau = prm.ampDecaySec / 2.3025851f;
    ampDecayCoef = ampTau <= 0.0f ? 0.0f : std::exp(-1.0f / (ampTau * s));

    float sweepScale = 1.0f;
    if (prm.sweepSpeed == 1) sweepScale = 0.33f;
    if (prm.sweepSpeed == 2) sweepScale = 3.0f;
    const float sweepTau = prm.sweepTimeSec * sweepScale;
    chargeDecayCoef = sweepTau <= 0.0f ? 0.0f : std::exp(-1.0f / (sweepTau * s));

    slideCoef = prm.slideSec <= 0.0f ? 1.0f : 1.0f - std::exp(-1.0f / (s * prm.slideSec));

    baseCutoffHz = prm.cutoffHz * std::exp2(-prm.envMod * prm.envBiasOct);
    envOct = prm.envMod * prm.envDepthOct;
    k = 4.15f * prm.resonance * prm.resRange;

    const float ld = 1.4f * prm.ladder;
    if (ld < 0.02f) {
        ladderDrive = 0.02f;
        ladderDriveInv = 50.0f;
    } else {
        ladderDrive = ld;
        ladderDriveInv = 1.0f / ld;
    }

    droopCoef = onePole(clampF(prm.droopHz, 0.5f, 0.4f * s), s);
    toneCoef = onePole(clampF(prm.toneHz, 200.0f, 0.45f * s), s);

    switch (prm.muffler) {
    case 1:
        mufflerKnee = 0.45f;
        mufflerGain = 1.236715f;
        break;
    case 2:
        mufflerKnee = 0.22f;
        mufflerGain = 2.108037f;
        break;
    default:
        mufflerKnee = 0.0f;
        mufflerGain = 1.0f;
        break;
    }

    fmDepth = 4.0f * prm.filterFm;
    vibStep = prm.vibRateHz / s;

    driveStage.setParams(prm.distType, prm.drive, prm.distBias, prm.distMix);
}

void AcidEngine::process(float* left, float* right, std::uint32_t frames) {
    std::uint32_t done = 0;
    while (done < frames) {
        const std::uint32_t left8 = frames - done;
        const std::uint32_t n = left8 < kSubBlock ? left8 : kSubBlock;
        shotBookkeeping(n);
        renderSubBlock(left + done, right + done, n);
        done += n;
    }
}

void AcidEngine::renderSubBlock(float* outL, float* outR, std::uint32_t n) {
    // Drift: two slow incommensurate sines plus the note's own offset. Taken in double because
    // driftTime grows without bound over a long session.
    if (prm.drift > 0.0f) {
        const double t = driftTime;
        const float d = static_cast<float>(std::sin(t * 0.81681408991)) * 0.6f +
                        static_cast<float>(std::sin(t * 0.44610615679699994 + 1.3)) * 0.4f;
        driftCents = (d * 18.0f + noteDriftCents) * prm.drift;
    } else {
        driftCents = 0.0f;
    }
    driftTime += static_cast<double>(n) / sr;

    const float sweepE = prm.accSweepOct * prm.accent * accentCharge;
    const float envE = filterEnv * envOct;
    const float keyE = static_cast<float>(currentKey - 60) * prm.tracking * (1.0f / 12.0f);
    const float fA = clampF(baseCutoffHz * std::exp2(sweepE + envE + keyE), 20.0f, nyquistLimit);

    // The filter envelope and the accent charge are only read at sub-block starts, but they
    // fall per sample.
    const float envCoef = accentOn ? accentDecayCoef : filterDecayCoef;
    {
        float env = filterEnv, charge = accentCharge;
        for (std::uint32_t i = 0; i < n; ++i) {
            env *= envCoef;
            charge *= chargeDecayCoef;
        }
        filterEnv = env;
        accentCharge = charge;
    }

    const bool gateOpen = gate;
    const float sustain = prm.ampSustain;
    const float gain = 1.0f + accentLevel * prm.accGain;
    const float attack = accentOn ? accentAttackCoef : attackCoef;
    const bool vibrato = vibOn > 0.0f && prm.vibDepthCents > 0.0f;
    const float steadyPitch = std::exp2((0.0f + driftCents) * kCentToOct);
    const float* table = vibrato ? plugincore::sinTable().data() : nullptr;
    const float target = targetHz;
    const float overdrive = prm.overdriveGain;
    const bool square = prm.waveform != 0;
    const bool fm = fmDepth > 0.0f;
    // The stage clamps the mix; at 0 it is not run at all.
    const float driveMix = driveStage.mix;
    const float volume = prm.volumeGain;
    const LadderShape shape{k, ladderDrive, ladderDriveInv};
    LadderGains lg;
    if (!fm) lg = ladderGains(fA, srF, nyquistLimit);

    float level = ampLevel, peak = ampPeak;
    float hzNow = currentHz, phase = oscPhase, droop = droopLp;
    float vPhase = vibPhase, vTime = vibTime, vCents = vibCents;
    LadderState st{s1, s2, s3, s4};
    float tone = toneLp, dc = dcLp, fmSig = fmSignal;

    const auto driveSample = [&](float out) -> float {
        const float d = driveStage.process(out);
        return driveMix >= 1.0f ? d : out + (d - out) * driveMix;
    };
    // Tone, muffler, DC blocker, volume and limit; what leaves the muffler feeds the filter FM.
    const auto finishSample = [&](float out, std::uint32_t i) {
        tone += (out - tone) * toneCoef;
        out = tone;
        if (mufflerKnee > 0.0f) out = softKnee(out, mufflerKnee) * mufflerGain;
        fmSig = clampF(out, -4.0f, 4.0f);
        dc += (out - dc) * dcCoef;
        out = clampF((out - dc) * volume, -1.0f, 1.0f);
        outL[i] = out;
        outR[i] = out;
    };

    // Amplifier: decays towards the sustain level while the gate is open, releases otherwise.
    const auto amplifierSample = [&]() {
        if (gateOpen) {
            peak = (peak - sustain) * ampDecayCoef + sustain;
            level += (peak * gain - level) * attack;
        } else {
            level += (0.0f - level) * releaseCoef;
        }
    };

    // Glide, vibrato, band-limited oscillator, droop and the knee in front of the ladder.
    const auto oscillatorSample = [&]() -> float {
        hzNow += (target - hzNow) * slideCoef;
        float pitch = steadyPitch;
        if (vibrato) {
            vTime += invSr;
            vPhase += vibStep;
            if (vPhase >= 1.0f) vPhase -= 1.0f;
            const float r = vTime - prm.vibDelaySec;
            const float ramp = r <= 0.0f ? 0.0f : (r >= kVibFadeSec ? 1.0f : 12.5f * r);
            float p = vPhase;
            if (p < 0.0f || p >= 1.0f) p -= std::floor(p);
            const float pos = p * static_cast<float>(plugincore::kSinTableSize);
            std::uint32_t idx = static_cast<std::uint32_t>(pos);
            if (idx >= plugincore::kSinTableSize) idx = plugincore::kSinTableSize - 1;
            const float w = pos - static_cast<float>(idx);
            const float sv = table[idx] + (table[idx + 1] - table[idx]) * w;
            vCents = sv * vibOn * prm.vibDepthCents * ramp;
            pitch = std::exp2((vCents + driftCents) * kCentToOct);
        } else {
            vCents = 0.0f;
        }
        const float hz = clampF(tuningRatio * hzNow * pitch, 8.0f, nyquistLimit);
        const float dt = hz / srF;
        phase += dt;
        if (phase >= 1.0f) phase -= 1.0f;
        float x;
        if (square) {
            float t = phase;
            float t2 = t + 0.5f;
            if (t2 >= 1.0f) {
                t2 -= 1.0f;
                if (t < 0.5f) {
                    t = 0.49999997f;
                    t2 = 0.0f;
                }
            }
            const float naive = t < 0.5f ? 1.0f : -1.0f;
            x = naive + polyBlep(t, dt) - polyBlep(t2, dt);
            droop += (x - droop) * droopCoef;
            x = (x - droop) * kSquareLevel;
        } else {
            x = 1.0f - 2.0f * phase + polyBlep(phase, dt);
        }
        return softKnee(x * overdrive, kOverdriveKnee);
    };

    // Amplifier and oscillator share the ladder's loop: they do not depend on it, so they run in
    // the shadow of its long feedback chain.
    float wet[kSubBlock];
    for (std::uint32_t i = 0; i < n; ++i) {
        amplifierSample();
        const float x = oscillatorSample();
        if (fm) {
            const float f = clampF(fA * std::exp2(fmDepth * fmSig), 20.0f, nyquistLimit);
            lg = ladderGains(f, srF, nyquistLimit);
        }
        wet[i] = ladderTick(st, lg, shape, x) * level;
        // With filter FM the next sample's cutoff needs this sample's output at once.
        if (fm) finishSample(driveMix > 0.0f ? driveSample(wet[i]) : wet[i], i);
    }
    if (!fm) {
        // Nothing feeds back, so the drive stage runs in a loop of its own: its call then does
        // not spill the ladder's state every sample.
        if (driveMix > 0.0f) {
            for (std::uint32_t i = 0; i < n; ++i)
                wet[i] = driveSample(wet[i]);
        }
        for (std::uint32_t i = 0; i < n; ++i)
            finishSample(wet[i], i);
    }

    ampLevel = level;
    ampPeak = peak;
    currentHz = hzNow;
    oscPhase = phase;
    droopLp = droop;
    vibPhase = vPhase;
    vibTime = vTime;
    vibCents = vCents;
    s1 = st.s1;
    s2 = st.s2;
    s3 = st.s3;
    s4 = st.s4;
    toneLp = tone;
    dcLp = dc;
    fmSignal = fmSig;
}

} // namespace mirzobaltek
