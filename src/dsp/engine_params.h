#pragma once
// EngineParams: the voice's parameters in engine units, filled by the plug-in from the
// parameter values and handed to AcidEngine::setParams.

#include <cstdint>

#include "dsp/engine_choices.h"

namespace mirzobaltek {

struct EngineParams {
    Waveform waveform = Waveform::Sawtooth;
    float tuningCents = 0.0f;
    float cutoffHz = 500.0f;
    float resonance = 0.35f;        // 0..1
    float envMod = 0.5f;            // 0..1
    float decaySec = 0.6f;          // filter envelope: a tenth after this time
    float tracking = 0.0f;          // 0..2, 1 = cutoff follows the key exactly
    float accent = 0.6f;            // 0..1
    float accentThreshold = 100.0f; // velocity 1..127 at or above which a host note is accented
    float sweepTimeSec = 0.068f;    // accent charge time constant
    float slideSec = 0.06f;         // glide time constant
    float drive = 0.2f;             // 0..1
    float toneHz = 8000.0f;
    DriveModel distType = DriveModel::SoftClip;
    float distBias = 0.0f;   // -1..1
    float distMix = 1.0f;    // 0..1, 0 bypasses the drive stage
    float volumeGain = 0.5f; // linear
    float envBiasOct = 1.5f; // how far a full envelope depth lowers the resting cutoff
    float envDepthOct = 5.0f;
    float accSweepOct = 3.5f;
    float accBuild = 0.75f; // 0..1, how much one accent charges the accent circuit
    float accGain = 0.9f;   // extra amplifier gain of an accented note, fraction
    float accDecaySec = 0.2f;
    float droopHz = 25.0f; // high-pass corner that tilts the square
    float ladder = 1.0f;   // feedback saturation amount, fraction
    float resRange = 1.0f; // fraction
    float drift = 0.0f;    // 0..1
    float vibDepthCents = 25.0f;
    float vibRateHz = 6.0f;
    float vibDelaySec = 0.06f;
    float overdriveGain = 1.0f; // linear gain into the ladder
    float filterFm = 0.0f;      // 0..1, output fed back to the cutoff
    Muffler muffler = Muffler::Off;
    float softAttackSec = 0.0022f;
    float ampDecaySec = 3.4527f; // amplifier: a tenth of its peak after this time
    float ampSustain = 0.0f;     // 0..1
    SweepSpeed sweepSpeed = SweepSpeed::Normal;
    bool accentHold = false; // every note accented
};

} // namespace mirzobaltek
