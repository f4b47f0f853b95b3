// The voice's signal path: coefficients derived from the parameters, and the renderer that
// works in sub-blocks of 8 samples so that the cutoff, the ladder's tangents, the drift and the
// pitch factor are computed once per sub-block rather than per sample.
#include "dsp/acid_engine.h"

#include <cmath>

#include "dsp/core/sine_table.h"

namespace mirzobaltek {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kCentToOct = 0.00083333335f; // 1/1200
// The first ladder pole sits this far above the other three.
constexpr float kFirstPoleRatio = 1.8333334f;
// The square leaves the waveshaper 6/13 of the ramp's level (about 6.7 dB below).
constexpr float kSquareLevel = 0.46153846f;
constexpr float kOverdriveKnee = 1.5f;
constexpr float kVibFadeSec = 0.08f;

inline float clampF(float x, float lo, float hi) {
    return x < lo ? lo : (x > hi ? hi : x);
}

// One-pole gains of the ladder: GA for the three upper poles at the cutoff, GB for the first.
struct LadderGains {
    float ga = 0.0f;
    float gb = 0.0f;
    float g4 = 0.0f;
    // Weights of the four stage states in the open-loop output (see the ladder step below).
    float w1 = 0.0f, w2 = 0.0f, w3 = 0.0f, w4 = 0.0f;
};

inline LadderGains ladderGains(float fA, float sr, float nyquistLimit) {
    const float fB = clampF(kFirstPoleRatio * fA, 20.0f, nyquistLimit);
    const float gA = std::tan(kPi * fA / sr);
    const float gB = std::tan(kPi * fB / sr);
    LadderGains g;
    g.ga = gA / (1.0f + gA);
    g.gb = gB / (1.0f + gB);
    const float ga2 = g.ga * g.ga;
    const float ga3 = ga2 * g.ga;
    g.g4 = g.gb * ga3;
    g.w1 = (1.0f - g.gb) * ga3;
    g.w2 = (1.0f - g.ga) * ga2;
    g.w3 = (1.0f - g.ga) * g.ga;
    g.w4 = 1.0f - g.ga;
    return g;
}

} // namespace

float AcidEngine::softClip(float x) {
    if (x < -3.0f) return -1.0f;
    if (x > 3.0f) return 1.0f;
    const float x2 = x * x;
    return x * (x2 + 27.0f) / (9.0f * x2 + 27.0f);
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
    const float x = hz / sampleRate;
    if (x < 0.00001f) return 0.000062823296f;
    if (x > 0.49f) return 0.9539838f;
    return 1.0f - std::exp(-kTwoPi * x);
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

    const bool fm = fmDepth > 0.0f;
    LadderGains lg;
    if (!fm) lg = ladderGains(fA, srF, nyquistLimit);

    const bool vibrato = vibOn > 0.0f && prm.vibDepthCents > 0.0f;
    // Without vibrato the pitch factor only depends on the drift, which holds for the sub-block.
    const float steadyPitch = std::exp2((0.0f + driftCents) * kCentToOct);

    const float envCoef = accentOn ? accentDecayCoef : filterDecayCoef;
    const float ampTargetGain = 1.0f + accentLevel * prm.accGain;
    const float ampCoef = accentOn ? accentAttackCoef : attackCoef;
    const bool square = prm.waveform != 0;
    const float* table = plugincore::sinTable().data();
    // The stage clamps the mix; at 0 it is not run at all.
    const float driveMix = driveStage.mix;

    float fEnv = filterEnv, charge = accentCharge, peak = ampPeak, amp = ampLevel;
    float hzNow = currentHz, phase = oscPhase, droop = droopLp;
    float st1 = s1, st2 = s2, st3 = s3, st4 = s4;
    float tone = toneLp, dc = dcLp, fmSig = fmSignal;
    float vPhase = vibPhase, vTime = vibTime, vCents = vibCents;

    for (std::uint32_t i = 0; i < n; ++i) {
        if (fm) {
            const float f = clampF(fA * std::exp2(fmDepth * fmSig), 20.0f, nyquistLimit);
            lg = ladderGains(f, srF, nyquistLimit);
        }

        fEnv *= envCoef;
        charge *= chargeDecayCoef;

        if (gate) {
            peak = (peak - prm.ampSustain) * ampDecayCoef + prm.ampSustain;
            const float target = peak * ampTargetGain;
            amp += (target - amp) * ampCoef;
        } else {
            amp += (0.0f - amp) * releaseCoef;
        }

        hzNow += (targetHz - hzNow) * slideCoef;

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

        x = softKnee(x * prm.overdriveGain, kOverdriveKnee);

        // Zero-delay-feedback ladder: solve the loop linearly for an output estimate, then
        // saturate the feedback computed from it.
        const float sOpen = lg.w1 * st1 + lg.w2 * st2 + lg.w3 * st3 + lg.w4 * st4;
        const float yEst = (lg.g4 * x + sOpen) / (1.0f + lg.g4 * k);
        const float fb = softClip(yEst * ladderDrive) * ladderDriveInv * k;
        const float u = x - fb;
        float v = (u - st1) * lg.gb;
        const float y1 = st1 + v;
        st1 = y1 + v;
        v = (y1 - st2) * lg.ga;
        const float y2 = st2 + v;
        st2 = y2 + v;
        v = (y2 - st3) * lg.ga;
        const float y3 = st3 + v;
        st3 = y3 + v;
        v = (y3 - st4) * lg.ga;
        const float y4 = st4 + v;
        st4 = y4 + v;

        float out = y4 * amp;

        if (driveMix > 0.0f) {
            const float d = driveStage.process(out);
            out = driveMix >= 1.0f ? d : out + (d - out) * driveMix;
        }

        tone += (out - tone) * toneCoef;
        out = tone;

        if (mufflerKnee > 0.0f) out = softKnee(out, mufflerKnee) * mufflerGain;

        fmSig = clampF(out, -4.0f, 4.0f);

        dc += (out - dc) * dcCoef;
        out = clampF((out - dc) * prm.volumeGain, -1.0f, 1.0f);
        outL[i] = out;
        outR[i] = out;
    }

    filterEnv = fEnv;
    accentCharge = charge;
    ampPeak = peak;
    ampLevel = amp;
    currentHz = hzNow;
    oscPhase = phase;
    droopLp = droop;
    s1 = st1;
    s2 = st2;
    s3 = st3;
    s4 = st4;
    toneLp = tone;
    dcLp = dc;
    fmSignal = fmSig;
    vibPhase = vPhase;
    vibTime = vTime;
    vibCents = vCents;
}

} // namespace mirzobaltek
