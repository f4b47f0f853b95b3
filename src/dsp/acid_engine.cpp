// The voice's signal path: coefficients derived from the parameters, and the renderer that
// works in sub-blocks of 8 samples so that the cutoff, the ladder's tangents, the drift and the
// pitch factor are computed once per sub-block rather than per sample.
#include "dsp/acid_engine.h"

#include <algorithm>
#include <cmath>

#include "dsp/inline_exp.h"

namespace mirzobaltek {

namespace {

// ln(1000): the filter envelopes fall to a thousandth in three decay times, a tenth in one.
constexpr float kLn1000 = 6.9077554f;
// The accent circuit's charge time constant is scaled by the sweep speed.
constexpr float kFastSweepScale = 0.33f;
constexpr float kSlowSweepScale = 3.0f;
// Filter FM: full filter_fm moves the cutoff by up to 4 octaves per unit of output.
constexpr float kFmOctaves = 4.0f;
constexpr float kMinCutoffHz = 20.0f;

// The drift: two slow sines at 0.13 Hz and 0.071 Hz (in rad/s below), mixed 0.6 / 0.4 and
// scaled to 18 cents, plus the note's own random offset.
constexpr double kDriftRateA = 0.81681408991;
constexpr double kDriftRateB = 0.44610615679699994;
constexpr double kDriftPhaseB = 1.3;
constexpr float kDriftMixA = 0.6f;
constexpr float kDriftMixB = 0.4f;
constexpr float kDriftCents = 18.0f;

inline float clampF(float x, float lo, float hi) {
    return std::min(std::max(x, lo), hi);
}

// The coefficient of a decay that falls to a thousandth in three times sec.
float decayToThousandth(float sec, float sr) {
    const float t = 3.0f * sec;
    return t <= 0.0f ? 0.0f : std::exp(-kLn1000 / (t * sr));
}

} // namespace

void AcidEngine::prepare(double sampleRate, std::uint32_t) {
    sr = sampleRate > 0.0 ? sampleRate : 48000.0;
    driveStage.prepare(sr);
    reset();
    updateDerived();
}

void AcidEngine::reset() {
    // Empties the stack and silences amplifier, envelopes, accent charge and shot.
    allSoundOff();
    ladder = LadderState{};
    osc.reset(targetHz);
    output.reset(static_cast<float>(sr));
    accentLevel = modWheel = 0.0f;
    vibOn = 0.0f;
    noteDriftCents = driftCents = 0.0f;
    driftTime = 0.0;
    driveStage.reset();
    rngState = 12346;
}

void AcidEngine::setParams(const EngineParams& p) {
    prm = p;
    updateDerived();
}

void AcidEngine::updateDerived() {
    const float s = static_cast<float>(sr);
    srF = s;
    nyquistLimit = 0.45f * s;

    filterDecayCoef = decayToThousandth(prm.decaySec, s);
    accentDecayCoef = decayToThousandth(prm.accDecaySec, s);

    float sweepScale = 1.0f;
    if (prm.sweepSpeed == SweepSpeed::Fast) sweepScale = kFastSweepScale;
    if (prm.sweepSpeed == SweepSpeed::Slow) sweepScale = kSlowSweepScale;
    const float sweepTau = prm.sweepTimeSec * sweepScale;
    chargeDecayCoef = sweepTau <= 0.0f ? 0.0f : std::exp(-1.0f / (sweepTau * s));

    baseCutoffHz = prm.cutoffHz * std::exp2(-prm.envMod * prm.envBiasOct);
    envOct = prm.envMod * prm.envDepthOct;
    fmDepth = kFmOctaves * prm.filterFm;

    osc.setCoefficients(prm, s);
    ladderShape = LadderShape::make(prm.resonance, prm.resRange, prm.ladder);
    amp.setCoefficients(prm, s);
    driveStage.follow(prm.distType, prm.drive, prm.distBias, prm.distMix);
    output.setCoefficients(prm, s);
}

void AcidEngine::process(float* left, float* right, std::uint32_t frames) {
    std::uint32_t done = 0;
    while (done < frames) {
        const std::uint32_t remaining = frames - done;
        const std::uint32_t n = remaining < kSubBlock ? remaining : kSubBlock;
        shotBookkeeping(n);
        driveStage.elapse(n);
        renderSubBlock(left + done, right + done, n);
        done += n;
    }
}

void AcidEngine::advanceDrift(std::uint32_t n) {
    // Taken in double because driftTime grows without bound over a long session.
    if (prm.drift > 0.0f) {
        const double t = driftTime;
        const float d = static_cast<float>(std::sin(t * kDriftRateA)) * kDriftMixA +
                        static_cast<float>(std::sin(t * kDriftRateB + kDriftPhaseB)) * kDriftMixB;
        driftCents = (d * kDriftCents + noteDriftCents) * prm.drift;
    } else {
        driftCents = 0.0f;
    }
    driftTime += static_cast<double>(n) / sr;
}

// The cutoff at the start of the sub-block: the resting cutoff raised by the accent sweep, the
// filter envelope and the key tracking, held to [20 Hz, 0.45 sr].
float AcidEngine::subBlockCutoff() const {
    const float sweepE = prm.accSweepOct * prm.accent * accentCharge;
    const float envE = filterEnv * envOct;
    const float keyE = static_cast<float>(currentKey - 60) * prm.tracking * (1.0f / 12.0f);
    // The exponent stays within about -10..32 octaves for every parameter value.
    return clampF(baseCutoffHz * exp2Small(sweepE + envE + keyE), kMinCutoffHz, nyquistLimit);
}

// The filter envelope and the accent charge are only read at sub-block starts, but they fall per
// sample.
void AcidEngine::decayEnvelopes(std::uint32_t n) {
    const float envCoef = accentOn ? accentDecayCoef : filterDecayCoef;
    float env = filterEnv, charge = accentCharge;
    for (std::uint32_t i = 0; i < n; ++i) {
        env *= envCoef;
        charge *= chargeDecayCoef;
    }
    filterEnv = env;
    accentCharge = charge;
}

void AcidEngine::renderSubBlock(float* outL, float* outR, std::uint32_t n) {
    advanceDrift(n);
    const float fA = subBlockCutoff();
    decayEnvelopes(n);

    const bool gateOpen = gate;
    const float gain = amp.gainFor(accentLevel);
    const float attack = amp.attackFor(accentOn);
    const float target = targetHz;
    const float drift = driftCents;
    const bool vibrato = vibOn > 0.0f && osc.vibDepthCents > 0.0f;
    const float steadyPitch = exp2Small(drift * kCentToOct);
    // The stage clamps the mix; at 0 it is not run at all.
    const float driveMix = driveStage.mix;
    const auto driveSample = [&](float x) -> float {
        const float d = driveStage.process(x);
        return driveMix >= 1.0f ? d : x + (d - x) * driveMix;
    };

    // Rendered into a local buffer: a store through outL could alias any member, and the
    // compiler would reload the pieces' state after each one.
    float wet[kSubBlock] = {};
    if (fmDepth > 0.0f) {
        // The next sample's cutoff needs this sample's output at once.
        for (std::uint32_t i = 0; i < n; ++i) {
            const float level = amp.tick(gateOpen, gain, attack);
            const float x = osc.tick(target, steadyPitch, drift, vibrato);
            const float f =
                clampF(fA * exp2Small(fmDepth * output.fmSignal), kMinCutoffHz, nyquistLimit);
            const float y =
                ladderTick(ladder, ladderGains(f, srF, nyquistLimit), ladderShape, x) * level;
            wet[i] = output.tick(driveMix > 0.0f ? driveSample(y) : y);
        }
    } else {
        // Amplifier and oscillator share the ladder's loop: they do not depend on it, so they
        // run in the shadow of its long feedback chain.
        const LadderGains lg = ladderGains(fA, srF, nyquistLimit);
        for (std::uint32_t i = 0; i < n; ++i) {
            const float level = amp.tick(gateOpen, gain, attack);
            const float x = osc.tick(target, steadyPitch, drift, vibrato);
            wet[i] = ladderTick(ladder, lg, ladderShape, x) * level;
        }
        // Nothing feeds back, so the drive stage runs over the sub-block on its own: its call
        // then does not spill the ladder's state every sample.
        if (driveMix > 0.0f) {
            float driven[kSubBlock];
            driveStage.process(wet, driven, n);
            for (std::uint32_t i = 0; i < n; ++i)
                wet[i] = driveMix >= 1.0f ? driven[i] : wet[i] + (driven[i] - wet[i]) * driveMix;
        }
        for (std::uint32_t i = 0; i < n; ++i)
            wet[i] = output.tick(wet[i]);
    }
    for (std::uint32_t i = 0; i < n; ++i)
        outL[i] = outR[i] = wet[i];
}

} // namespace mirzobaltek
