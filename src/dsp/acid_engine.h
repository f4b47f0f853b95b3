// AcidEngine: the monophonic bass voice. A falling-ramp or square oscillator with band-limited
// edges, glide, vibrato and slow drift (oscillator.h) feeds a four-pole transistor-ladder
// low-pass (ladder.h), whose cutoff follows a decaying envelope and an accent sweep that charges
// up over quick accents. After the amplifier (amplifier.h) come the drive stage (drive.h) and the
// output stage (output_stage.h): tone low-pass, muffler, DC blocker, volume and a hard limit.
//
// Once the voice has been heard, settings move rather than jump (ramp.h): the controls that scale
// or mix the signal (volume, overdrive, drive mix, tone) over a short ramp, the filter's cutoff,
// envelope depth, accent sweep and resonance once per sub-block along the same ramp, and a new
// drive or muffler setting as a crossfade (drive_fade.h). Before the first sample after prepare or
// reset every setting applies at once.
//
// Everything runs on the audio thread except prepare(); nothing allocates, locks or throws.
#pragma once

#include <array>
#include <cstdint>

#include "dsp/amplifier.h"
#include "dsp/drive_fade.h"
#include "dsp/engine_params.h"
#include "dsp/ladder.h"
#include "dsp/oscillator.h"
#include "dsp/output_stage.h"
#include "dsp/ramp.h"

namespace mirzobaltek {

// One held key; index 0 of the stack is the oldest.
struct HeldNote {
    std::int16_t key = 0;
    std::int32_t noteId = -1; // host note id, -1 when none
};

// What the voice is doing, as a copy: for the plug-in (gate and note counter after each block),
// the editor and tests.
struct VoiceStatus {
    static constexpr std::int32_t kMaxHeld = 16;
    std::array<HeldNote, kMaxHeld> heldNotes{}; // the first heldCount, oldest first
    std::int32_t heldCount = 0;
    bool gate = false; // a note sounds: the amplifier follows its envelope rather than releasing
    bool accentOn = false;
    bool shotActive = false; // the editor's audition is sounding
    std::int16_t currentKey = 45;
    float targetHz = 110.0f;  // pitch of currentKey
    float currentHz = 110.0f; // the gliding pitch
    float accentLevel = 0.0f; // the accent parameter while the note is accented, else 0
    float accentCharge = 0.0f;
    float filterEnv = 0.0f;
    float ampPeak = 0.0f;
    float ampLevel = 0.0f;
    float vibOn = 0.0f;   // exactly 0 or 1
    float vibTime = 0.0f; // since the note began, s
    float noteDriftCents = 0.0f;
    float modWheel = 0.0f;
    std::uint32_t noteCounter = 0; // note starts, wrapping
};

class AcidEngine {
public:
    static constexpr std::int32_t kMaxHeld = VoiceStatus::kMaxHeld;
    static constexpr std::uint32_t kSubBlock = 8;

    // Lifecycle (prepare on the main thread while inactive; the rest on the audio thread).
    void prepare(double sampleRate, std::uint32_t maxFrames);
    void reset();
    void setParams(const EngineParams& p);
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
    // MIDI controller 1, 0..1: a host note starts with vibrato when it is above 0.01.
    void setModWheel(float value) { modWheel = value; }

    bool isSilent() const;
    double tailSeconds() const { return 0.25; }

    VoiceStatus status() const;

    // Pitch of a MIDI key in Hz, equal temperament at A4 = 440 Hz, single precision.
    static float keyHz(std::int32_t key);

private:
    // Tests reach the held-key stack's own operations through this (defined by the tests).
    friend struct AcidEngineTestHook;

    void updateDerived();
    void startNote(std::int16_t key, bool accent, bool vibrato, bool legato);
    void releaseGate();
    void pushHeld(std::int16_t key, std::int32_t noteId);
    // The oldest entry matching key and noteId (a -1 on either side matches any), or -1.
    std::int32_t findHeld(std::int16_t key, std::int32_t noteId) const;
    void removeHeld(std::int32_t index);
    void shotBookkeeping(std::uint32_t n);
    void advanceDrift(std::uint32_t n);
    float subBlockCutoff() const;
    void decayEnvelopes(std::uint32_t n);
    void moveFilter(std::uint32_t n);
    template <bool Moving>
    // glideFromK: while the filter's settings move, the resonance's feedback of the last
    // sub-block, from which this one glides; null otherwise.
    void renderSubBlock(float* left, float* right, std::uint32_t n, const float* glideFromK);

    // Note state: written by the note calls, advanced by process.
    HeldNote heldNotes[kMaxHeld]{};
    std::int32_t heldCount = 0;
    bool gate = false;
    bool accentOn = false;
    std::int16_t currentKey = 45;
    float targetHz = 110.0f;
    float accentLevel = 0.0f;
    float accentCharge = 0.0f;
    float filterEnv = 0.0f;
    float vibOn = 0.0f; // exactly 0 or 1
    float noteDriftCents = 0.0f;
    std::uint32_t rngState = 12346;
    float modWheel = 0.0f;
    std::uint32_t noteCounter = 0;
    bool shotActive = false;
    std::uint32_t shotCountdown = 0;
    // Stack entries the shots now sounding have pushed; a shot fired while another still sounds
    // pushes a second C2, and both must go when the shot ends.
    std::uint32_t shotKeys = 0;

    double sr = 48000.0;
    EngineParams prm{};

    // Coefficients of the cutoff's modulation (updateDerived).
    float srF = 48000.0f;
    float nyquistLimit = 0.45f * 48000.0f;
    float filterDecayCoef = 0.0f;
    float accentDecayCoef = 0.0f;
    float chargeDecayCoef = 0.0f;
    float baseCutoffHz = 0.0f;
    float envOct = 0.0f;
    float sweepOct = 0.0f; // the accent sweep at full charge
    float fmDepth = 0.0f;

    // Moving settings. The filter's move once per sub-block: the resting cutoff as octaves from
    // where it heads, the envelope depth, the accent sweep and the resonance's feedback.
    bool heard = false; // a sample has been rendered since prepare or reset
    float baseCutoffTarget = 0.0f;
    LinearRamp cutoffOct;
    LinearRamp envDepth;
    LinearRamp sweepDepth;
    LinearRamp resonanceK;
    LinearRamp driveMixRamp;
    std::uint32_t filterMoveLeft = 0; // samples until the filter's settings are all at rest
    float lastCutoff = 0.0f;          // the last sub-block's, for the filter's glide

    // The signal path, in order.
    Oscillator osc{};
    LadderShape ladderShape{};
    LadderState ladder{};
    Amplifier amp{};
    DriveFade driveFade{};
    OutputStage output{};

    // Slow pitch wander.
    float driftCents = 0.0f;
    double driftTime = 0.0;
};

inline VoiceStatus AcidEngine::status() const {
    VoiceStatus s;
    for (std::int32_t i = 0; i < heldCount; ++i)
        s.heldNotes[static_cast<std::size_t>(i)] = heldNotes[i];
    s.heldCount = heldCount;
    s.gate = gate;
    s.accentOn = accentOn;
    s.shotActive = shotActive;
    s.currentKey = currentKey;
    s.targetHz = targetHz;
    s.currentHz = osc.hz;
    s.accentLevel = accentLevel;
    s.accentCharge = accentCharge;
    s.filterEnv = filterEnv;
    s.ampPeak = amp.peak;
    s.ampLevel = amp.level;
    s.vibOn = vibOn;
    s.vibTime = osc.vibTime;
    s.noteDriftCents = noteDriftCents;
    s.modWheel = modWheel;
    s.noteCounter = noteCounter;
    return s;
}

} // namespace mirzobaltek
