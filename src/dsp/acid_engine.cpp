// The voice's signal path: coefficients derived from the parameters, and the renderer that
// works in sub-blocks of 8 samples so that the cutoff, the ladder's tangents, the drift and the
// pitch factor are computed once per sub-block rather than per sample. A sub-block in which a
// setting moves is rendered by the same code with the per-sample ramps in it (Moving); every
// other sub-block runs without them.
#include "dsp/acid_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

// n samples from one buffer to another; a whole sub-block, the usual case, in a few wide moves.
inline void copySubBlock(const float* from, float* to, std::uint32_t n) {
    if (n == AcidEngine::kSubBlock)
        std::memcpy(to, from, AcidEngine::kSubBlock * sizeof(float));
    else
        std::memcpy(to, from, n * sizeof(float));
}

// The coefficient of a decay that falls to a thousandth in three times sec.
float decayToThousandth(float sec, float sr) {
    const float t = 3.0f * sec;
    return t <= 0.0f ? 0.0f : std::exp(-kLn1000 / (t * sr));
}

} // namespace

void AcidEngine::prepare(double sampleRate, std::uint32_t) {
    sr = sampleRate > 0.0 ? sampleRate : 48000.0;
    driveFade.prepare(sr);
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
    driveFade.reset();
    rngState = 12346;
    // Nothing is heard now: moving settings arrive, and the next ones apply at once.
    heard = false;
    for (LinearRamp* r : {&cutoffOct, &envDepth, &sweepDepth, &resonanceK, &driveMixRamp})
        r->snap(r->target);
    filterMoveLeft = 0;
    moveFilter(0);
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

    // Before anything is heard every setting applies at once; after, the moving ones ramp.
    const std::uint32_t ramp = heard ? rampSamples(kRampSeconds, s) : 0;
    const float restingCutoff = prm.cutoffHz * std::exp2(-prm.envMod * prm.envBiasOct);
    if (ramp == 0) {
        cutoffOct.snap(0.0f);
    } else if (restingCutoff != baseCutoffTarget) {
        // From the cutoff sounding now, in octaves from the new one.
        cutoffOct.snap(std::log2(baseCutoffHz / restingCutoff));
        cutoffOct.moveTo(0.0f, ramp);
    }
    baseCutoffTarget = restingCutoff;
    envDepth.moveTo(prm.envMod * prm.envDepthOct, ramp);
    sweepDepth.moveTo(prm.accSweepOct * prm.accent, ramp);
    fmDepth = kFmOctaves * prm.filterFm;
    ladderShape = LadderShape::make(prm.resonance, prm.resRange, prm.ladder);
    resonanceK.moveTo(ladderShape.k, ramp);
    filterMoveLeft = std::max({cutoffOct.left, envDepth.left, sweepDepth.left, resonanceK.left});
    moveFilter(0);

    osc.setCoefficients(prm, s, heard);
    amp.setCoefficients(prm, s);
    const float mix = std::clamp(prm.distMix, 0.0f, 1.0f);
    driveMixRamp.moveTo(mix, ramp);
    // A drive stage that is not heard takes its new setting at once.
    if (heard && (driveMixRamp.value > 0.0f || mix > 0.0f))
        driveFade.follow(prm.distType, prm.drive, prm.distBias, prm.distMix);
    else
        driveFade.setParams(prm.distType, prm.drive, prm.distBias, prm.distMix);
    output.setCoefficients(prm, s, heard);
}

// The filter's moving settings n samples on, into the values the sub-blocks read.
void AcidEngine::moveFilter(std::uint32_t n) {
    filterMoveLeft = filterMoveLeft > n ? filterMoveLeft - n : 0;
    cutoffOct.advance(n);
    envDepth.advance(n);
    sweepDepth.advance(n);
    resonanceK.advance(n);
    baseCutoffHz =
        cutoffOct.value == 0.0f ? baseCutoffTarget : baseCutoffTarget * exp2Small(cutoffOct.value);
    envOct = envDepth.value;
    sweepOct = sweepDepth.value;
    ladderShape.k = resonanceK.value;
}

void AcidEngine::process(float* left, float* right, std::uint32_t frames) {
    std::uint32_t done = 0;
    while (done < frames) {
        const std::uint32_t remaining = frames - done;
        const std::uint32_t n = remaining < kSubBlock ? remaining : kSubBlock;
        shotBookkeeping(n);
        // The filter glides from where the last sub-block left it while its settings move.
        const bool filterMoving = filterMoveLeft > 0;
        const float fromK = ladderShape.k;
        if (filterMoving) moveFilter(n);
        driveFade.beginSubBlock();
        output.beginSubBlock(n);
        if (filterMoving || osc.inputGainRamp.moving() || driveMixRamp.moving() ||
            driveFade.fading() || output.moving())
            renderSubBlock<true>(left + done, right + done, n, filterMoving ? &fromK : nullptr);
        else
            renderSubBlock<false>(left + done, right + done, n, nullptr);
        done += n;
    }
    if (frames > 0) heard = true;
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
    const float sweepE = sweepOct * accentCharge;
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

template <bool Moving>
void AcidEngine::renderSubBlock(float* outL, float* outR, std::uint32_t n,
                                const float* glideFromK) {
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
    // The stage clamps the mix; at 0 it is not run at all. While the mix moves it is taken per
    // sample.
    float mixes[kSubBlock];
    float driveMix = driveMixRamp.value;
    if constexpr (Moving) {
        for (std::uint32_t i = 0; i < n; ++i)
            mixes[i] = driveMixRamp.next();
        // A straight line is highest at one of its ends.
        driveMix = std::max(mixes[0], mixes[n - 1]);
    }
    const auto mixAt = [&](std::uint32_t i) {
        if constexpr (Moving) return mixes[i];
        return driveMix;
    };
    const auto mixed = [&](float dry, float wet, float m) {
        return m >= 1.0f ? wet : dry + (wet - dry) * m;
    };
    // While a filter setting moves, the filter glides from the last sub-block's cutoff and
    // resonance to this one's sample by sample: steps every sub-block would ring a resonant
    // filter.
    const bool glide = Moving && glideFromK != nullptr;
    const float glideStep = 1.0f / static_cast<float>(n);
    const float k = ladderShape.k;
    const float lastK = glide ? *glideFromK : k;
    LadderShape shape = ladderShape;

    // Rendered into a local buffer: a store through outL could alias any member, and the
    // compiler would reload the pieces' state after each one.
    float wet[kSubBlock] = {};
    if (fmDepth > 0.0f) {
        // The next sample's cutoff needs this sample's output at once.
        for (std::uint32_t i = 0; i < n; ++i) {
            const float level = amp.tick(gateOpen, gain, attack);
            const float x = osc.tick<Moving>(target, steadyPitch, drift, vibrato);
            float cutoff = fA;
            if constexpr (Moving) {
                if (glide) {
                    const float t = static_cast<float>(i + 1) * glideStep;
                    cutoff = lastCutoff + (fA - lastCutoff) * t;
                    shape.k = lastK + (k - lastK) * t;
                }
            }
            const float f =
                clampF(cutoff * exp2Small(fmDepth * output.fmSignal), kMinCutoffHz, nyquistLimit);
            const float y = ladderTick(ladder, ladderGains(f, srF, nyquistLimit), shape, x) * level;
            const float m = mixAt(i);
            wet[i] = output.tick<Moving>(m > 0.0f ? mixed(y, driveFade.process(y), m) : y);
        }
    } else {
        // Amplifier and oscillator share the ladder's loop: they do not depend on it, so they
        // run in the shadow of its long feedback chain.
        const LadderGains lg = ladderGains(fA, srF, nyquistLimit);
        if (glide) {
            const LadderGains from = ladderGains(lastCutoff, srF, nyquistLimit);
            for (std::uint32_t i = 0; i < n; ++i) {
                const float t = static_cast<float>(i + 1) * glideStep;
                const LadderGains g = blendGains(from, lg, t);
                shape.k = lastK + (k - lastK) * t;
                const float level = amp.tick(gateOpen, gain, attack);
                const float x = osc.tick<Moving>(target, steadyPitch, drift, vibrato);
                wet[i] = ladderTick(ladder, g, shape, x) * level;
            }
        } else {
            for (std::uint32_t i = 0; i < n; ++i) {
                const float level = amp.tick(gateOpen, gain, attack);
                const float x = osc.tick<Moving>(target, steadyPitch, drift, vibrato);
                wet[i] = ladderTick(ladder, lg, shape, x) * level;
            }
        }
        // Nothing feeds back, so the drive stage runs over the sub-block on its own: its call
        // then does not spill the ladder's state every sample.
        if (driveMix > 0.0f) {
            float driven[kSubBlock];
            driveFade.process(wet, driven, n);
            if (!Moving && driveMix >= 1.0f) {
                copySubBlock(driven, wet, n);
            } else {
                for (std::uint32_t i = 0; i < n; ++i)
                    wet[i] = mixed(wet[i], driven[i], mixAt(i));
            }
        }
        for (std::uint32_t i = 0; i < n; ++i)
            wet[i] = output.tick<Moving>(wet[i]);
    }
    lastCutoff = fA;
    copySubBlock(wet, outL, n);
    copySubBlock(wet, outR, n);
}

} // namespace mirzobaltek
