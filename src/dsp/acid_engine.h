// AcidEngine: the monophonic bass voice. A falling-ramp or square oscillator with band-limited
// edges, glide, vibrato and slow drift feeds a four-pole transistor-ladder low-pass (solved
// without a unit delay in the feedback path, saturated inside the loop), whose cutoff follows a
// decaying envelope and an accent sweep that charges up over quick accents. After the amplifier
// come the drive stage, a tone low-pass, the muffler, a 12 Hz DC blocker, the volume and a hard
// limit to [-1, 1].
//
// Everything runs on the audio thread except prepare(); nothing allocates, locks or throws.
#pragma once

#include <cstdint>

#include "dsp/drive.h"

namespace mirzobaltek {

// The engine's parameters in engine units, filled by the plug-in from the parameter values.
struct EngineParams {
    std::int32_t waveform = 0; // 0 falling ramp, 1 square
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
    std::int32_t distType = 0; // drive model 0..9
    float distBias = 0.0f;     // -1..1
    float distMix = 1.0f;      // 0..1, 0 bypasses the drive stage
    float volumeGain = 0.5f;   // linear
    float envBiasOct = 1.5f;   // how far a full envelope depth lowers the resting cutoff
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
    std::int32_t muffler = 0;   // 0 Off, 1 Soft, 2 Hard
    float softAttackSec = 0.0022f;
    float ampDecaySec = 3.4527f; // amplifier: a tenth of its peak after this time
    float ampSustain = 0.0f;     // 0..1
    std::int32_t sweepSpeed = 0; // 0 Normal, 1 Fast, 2 Slow
    bool accentHold = false;     // every note accented
};

// One held key; index 0 of the stack is the oldest.
struct HeldNote {
    std::int16_t key = 0;
    std::int32_t noteId = -1; // host note id, -1 when none
};

class AcidEngine {
public:
    static constexpr std::int32_t kMaxHeld = 16;
    static constexpr std::uint32_t kSubBlock = 8;

    // Lifecycle (prepare on the main thread while inactive; the rest on the audio thread).
    void prepare(double sampleRate, std::uint32_t maxFrames);
    void reset();
    void setParams(const EngineParams& p);
    void updateDerived();
    // Renders frames samples and writes the same mono voice into both buffers.
    void process(float* left, float* right, std::uint32_t frames);

    // Notes. port and channel are accepted for the host's sake and not used; a key or noteId of
    // -1 in noteOff/choke is a wildcard.
    void noteOn(std::int16_t port, std::int16_t channel, std::int16_t key, std::int32_t noteId,
                double velocity);
    void noteOnStep(std::int16_t key, bool accent, bool vibrato);
    void noteOff(std::int16_t port, std::int16_t channel, std::int16_t key, std::int32_t noteId);
    void choke(std::int16_t port, std::int16_t channel, std::int16_t key, std::int32_t noteId);
    void releaseAll();
    void allSoundOff();
    // The editor's audition: an accented C2 held for 140 ms.
    void triggerShot();
    void startNote(std::int16_t key, bool accent, bool vibrato, bool legato);
    void releaseGate();
    void pushHeld(std::int16_t key, std::int32_t noteId);
    std::int32_t findHeld(std::int16_t key, std::int32_t noteId) const;

    bool isSilent() const;
    double tailSeconds() const { return 0.25; }

    const EngineParams& params() const { return prm; }
    double sampleRate() const { return sr; }

    // Pitch of a MIDI key in Hz, equal temperament at A4 = 440 Hz, single precision.
    static float keyHz(std::int32_t key);
    // Cubic soft clipper, exactly +-1 beyond +-3.
    static float softClip(float x);
    // Linear up to knee, then bends over towards 2 x knee.
    static float softKnee(float x, float knee);
    // Two-sample polynomial correction of a unit step at phase 0 (t in [0, 1), dt = increment).
    static float polyBlep(float t, float dt);
    // Coefficient of a one-pole smoother with corner hz at rate sampleRate.
    static float onePole(float hz, float sampleRate);

    // Note state. Written by the note calls above and advanced by process. The plug-in reads
    // gate and noteCounter after every block and writes modWheel (CC 1 / 127); the rest is
    // readable for inspection only.
    HeldNote heldNotes[kMaxHeld]{};
    std::int32_t heldCount = 0;
    bool gate = false;
    bool accentOn = false;
    std::int16_t currentKey = 45;
    float targetHz = 110.0f;
    float currentHz = 110.0f;
    float accentLevel = 0.0f;
    float accentCharge = 0.0f;
    float filterEnv = 0.0f;
    float ampPeak = 0.0f;
    float vibOn = 0.0f; // exactly 0 or 1
    float vibPhase = 0.0f;
    float vibTime = 0.0f;
    float noteDriftCents = 0.0f;
    std::uint32_t rngState = 12346;
    float modWheel = 0.0f;
    std::uint32_t noteCounter = 0;
    bool shotActive = false;
    std::uint32_t shotCountdown = 0;

private:
    void removeHeld(std::int32_t index);
    void shotBookkeeping(std::uint32_t n);
    void renderSubBlock(float* left, float* right, std::uint32_t n);

    // Stack entries the shots now sounding have pushed; a shot fired while another still sounds
    // pushes a second C2, and both must go when the shot ends.
    std::uint32_t shotKeys = 0;

    double sr = 48000.0;
    EngineParams prm{};
    DriveStage driveStage{};

    // Derived coefficients (updateDerived, except dcCoef which reset sets).
    float srF = 48000.0f;
    float invSr = 1.0f / 48000.0f;
    float nyquistLimit = 0.45f * 48000.0f;
    float tuningRatio = 0.0f;
    float filterDecayCoef = 0.0f;
    float accentDecayCoef = 0.0f;
    float attackCoef = 0.0f;
    float accentAttackCoef = 0.0f;
    float releaseCoef = 0.0f;
    float ampDecayCoef = 0.0f;
    float chargeDecayCoef = 0.0f;
    float slideCoef = 1.0f;
    float baseCutoffHz = 0.0f;
    float envOct = 0.0f;
    float k = 0.0f;
    float ladderDrive = 0.0f;
    float ladderDriveInv = 0.0f;
    float droopCoef = 0.0f;
    float toneCoef = 0.0f;
    float mufflerKnee = 0.0f;
    float mufflerGain = 0.0f;
    float fmDepth = 0.0f;
    float dcCoef = 0.0f;
    float vibStep = 0.0f; // vibRateHz / sample rate

    // Signal state.
    float oscPhase = 0.0f;
    float droopLp = 0.0f;
    float s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, s4 = 0.0f;
    float ampLevel = 0.0f;
    float toneLp = 0.0f;
    float dcLp = 0.0f;
    float fmSignal = 0.0f;
    float vibCents = 0.0f;
    float driftCents = 0.0f;
    double driftTime = 0.0;
};

} // namespace mirzobaltek
