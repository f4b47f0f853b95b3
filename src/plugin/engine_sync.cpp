/*
 * Turns the parameter store's values into engine settings in one pass. Choices become enums,
 * millisecond parameters become seconds and percentage parameters become fractions. The two dB
 * parameters become linear gains, and the rest pass through as floats. It reads params.real, not
 * the shown values the editor works with.
 */
#include "plugin/engine_sync.h"

#include <cmath>

namespace mirzobaltek {

namespace {

// 0 wherever the control shows "-inf dB", so that the bottom of a level control is true silence
// and every level that shows a number sounds.
float dbToGain(double db) {
    // Example: -6 dB gives 10^(-0.3), about 0.501, and 0 dB gives exactly 1.
    return plugincore::dbIsMinusInfinity(db) ? 0.0f : static_cast<float>(std::pow(10.0, db * 0.05));
}

} // namespace

EngineParams engineParamsFrom(const ParamStore& params) {
    auto f = [&](std::uint32_t id) { return static_cast<float>(params.real(id)); };
    // Example: a 250 ms decay becomes 0.25 s.
    auto ms = [&](std::uint32_t id) { return static_cast<float>(params.real(id)) * 0.001f; };
    // Example: a percentage of 40 becomes 0.4.
    auto pct = [&](std::uint32_t id) { return static_cast<float>(params.real(id)) * 0.01f; };

    EngineParams e;
    e.waveform = choiceOf<Waveform>(params.real(kParamWaveform));
    e.tuningCents = f(kParamTuning);
    e.cutoffHz = f(kParamCutoff);
    e.resonance = f(kParamResonance);
    e.envMod = f(kParamEnvMod);
    e.decaySec = ms(kParamDecay);
    e.tracking = f(kParamTracking);
    e.accent = f(kParamAccent);
    e.accentThreshold = f(kParamAccentThreshold);
    e.sweepTimeSec = ms(kParamAccentDecay);
    e.slideSec = ms(kParamSlideTime);
    e.drive = f(kParamDrive);
    e.toneHz = f(kParamTone);
    e.distType = choiceOf<DriveModel>(params.real(kParamDistType));
    e.distBias = f(kParamDistBias);
    e.distMix = f(kParamDistMix);
    e.volumeGain = dbToGain(params.real(kParamVolume));
    e.envBiasOct = f(kParamEnvBias);
    e.envDepthOct = f(kParamEnvDepth);
    e.accSweepOct = f(kParamAccSweep);
    e.accBuild = f(kParamAccBuild);
    e.accGain = pct(kParamAccGain);
    e.accDecaySec = ms(kParamAccDecayTime);
    e.droopHz = f(kParamDroop);
    e.ladder = pct(kParamLadder);
    e.resRange = pct(kParamResRange);
    e.drift = f(kParamDrift);
    e.vibDepthCents = f(kParamVibDepth);
    e.vibRateHz = f(kParamVibRate);
    e.vibDelaySec = ms(kParamVibDelay);
    // Overdrive is a dB value like volume, so its -inf setting also gives a gain of exactly 0.
    e.overdriveGain = dbToGain(params.real(kParamOverdrive));
    e.filterFm = f(kParamFilterFm);
    e.muffler = choiceOf<Muffler>(params.real(kParamMuffler));
    e.softAttackSec = ms(kParamSoftAttack);
    e.ampDecaySec = ms(kParamAmpDecay);
    e.ampSustain = f(kParamAmpSustain);
    e.sweepSpeed = choiceOf<SweepSpeed>(params.real(kParamSweepSpeed));
    // Any nonzero value turns the hold on, so a fractional value needs no rounding.
    e.accentHold = params.real(kParamAccentHold) != 0.0;
    return e;
}

} // namespace mirzobaltek
