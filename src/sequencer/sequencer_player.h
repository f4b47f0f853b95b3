#pragma once

// The sequencer as it plays: the clock from the host's transport or a held key, step starts and
// gate ends on their own samples, pattern triggers and chains, held keys that transpose or (in
// Live mode) choose patterns, and the Note Out port that tells the host every note it plays.
//
// It is driven by plain inputs (a transport record, key events, sample positions and frame
// counts) and answers through two small interfaces, the voice and the output queue, so it runs
// without a host.
//
// Threads: everything but the last group runs on the audio side (process, or params.flush while
// the host is not processing). The editor's thread (and, for the tempo, the host's main thread)
// uses only the last group: a few whole words, relaxed, since each stands alone and the editor
// redraws them on every tick.

#include <array>
#include <atomic>
#include <cstdint>

#include "params/param_choices.h"
#include "params/param_store.h"
#include "sequencer/sample_rate.h"
#include "sequencer/sequence_data.h"
#include "sequencer/sequencer.h"

namespace mirzobaltek {

// The host's transport at a block start; absent fields are false.
struct Transport {
    bool present = false;
    bool hasTempo = false;
    double tempo = 0.0; // beats per minute
    bool playing = false;
    bool hasBeats = false;
    double beats = 0.0; // the song position at the block's first sample
    // The host loops between these two positions (beats) and says so: a position that reaches
    // loopEnd inside the block goes on from loopStart.
    bool looping = false;
    double loopStart = 0.0;
    double loopEnd = 0.0;
};

// What the sequencer asks of the voice.
class PlayerVoice {
public:
    virtual ~PlayerVoice() = default;
    virtual void stepOn(std::int16_t key, bool accent, bool vibrato) = 0;
    virtual void stepOff(std::int16_t key) = 0;
    virtual void releaseAll() = 0;
    virtual bool holdsNotes() const = 0;
};

// Where the sequencer's events go: the current call's output queue.
class PlayerOutput {
public:
    virtual ~PlayerOutput() = default;
    // One note on the Note Out port; velocity 0 for a note-off.
    virtual void note(std::uint32_t time, bool on, std::int16_t key, double velocity) = 0;
    // A parameter change the host records as one whole gesture (begin, value, end).
    virtual void paramGesture(std::uint32_t time, std::uint32_t id, double value) = 0;
};

inline constexpr int kMaxHeldKeys = 16;
// The last onset when no step has started.
inline constexpr double kNoOnset = -1e18;
// The key at which held keys leave a pattern as written (C2), and at which a step at C with no
// octave mark plays.
inline constexpr std::int32_t kTransposeRoot = 36;

class SequencerPlayer {
public:
    SequencerPlayer(ParamStore& params, SequenceData& data, PlayerVoice& voice);
    SequencerPlayer(const SequencerPlayer&) = delete;
    SequencerPlayer& operator=(const SequencerPlayer&) = delete;

    // ---- the audio side ----

    // Set at activation, before any block.
    void setSampleRate(double rate) { sampleRate_ = rate; }
    // The current call's output queue, or null outside a call or when it has none. Note-offs
    // that fall due without one are owed to the next queue there is.
    void setOutput(PlayerOutput* out) { out_ = out; }
    // The sample stamped on the notes sent from now on.
    void setTime(std::uint32_t time) { emitTime_ = time; }
    void sendOwedNoteOffs();

    // The mode parameter selects Sequencer or Live.
    bool active() const;
    // Follows a change of the mode: the old note source's keys and notes end.
    void checkMode();
    // A key press or release in Sequencer or Live mode (time: the event's sample).
    void keyDown(std::int32_t key, std::uint32_t time);
    void keyUp(std::int32_t key);
    // All notes off: the held keys are forgotten and the sequencer stops its notes.
    void panic();
    // The host's reset: as panic, and the clock forgets where it was.
    void reset();

    // The host tempo, read in every mode (the synced delay follows it).
    void readTempo(const Transport& transport);
    // Once per block, after the events at its first sample: clock, swing, step length.
    void blockStart(const Transport& transport);
    // At every sub-block start at sample pos: a key's restart of the free clock, and its stop
    // when the last key comes up.
    void subBlockStart(std::uint32_t pos);
    bool running() const { return running_; }
    // While running: starts the due steps and ends the due gates at pos, and returns where the
    // sub-block must end (at most end) for the next one to fall on its own sample.
    std::uint32_t subBlock(std::uint32_t pos, std::uint32_t end, std::uint32_t frames);
    // While running: the position moves on by the samples rendered.
    void advance(std::uint32_t rendered);
    double tempo() const { return tempo_; }

    std::int32_t transposeOffset() const { return transposeOffset_; }
    int heldCount() const { return heldCount_; }

    // ---- the editor's thread ----

    int playhead() const { return playhead_.load(std::memory_order_relaxed); }
    int playingPattern() const { return playingPattern_.load(std::memory_order_relaxed); }
    int anchorPattern() const { return anchorPattern_.load(std::memory_order_relaxed); }
    // The host tempo as of the last block start (also the host's main thread).
    double blockTempo() const { return blockTempo_.load(std::memory_order_relaxed); }
    // The editor took the keyboard: key releases will not come, so the next block forgets them.
    void requestClearHeld() { clearHeldRequest_.store(true, std::memory_order_relaxed); }
    int learnTarget() const { return learnTarget_.load(std::memory_order_relaxed); }
    // The next key played in Live mode is mapped to target; -1 (or an invalid target) cancels.
    void setLearnTarget(int target);

private:
    bool liveSelected() const;
    int selectedPattern() const;
    void clearHeldKeys();
    void retranspose();
    bool liveKeyConsumed(std::int32_t key, std::uint32_t time);
    double sampleTolerance() const;
    void chooseNextOnset(bool relocated);
    void armLoop(const Transport& transport, double steps);
    void foldAtLoopEnd();
    void relocate();
    void startStep(double onset);
    void endNote(std::int32_t key);
    void stopAll();
    void emitNote(bool on, std::int32_t key, bool accent);

    ParamStore& params_;
    SequenceData& data_;
    PlayerVoice& voice_;
    PlayerOutput* out_ = nullptr;
    std::uint32_t emitTime_ = 0;
    double sampleRate_ = kFallbackSampleRate;

    bool modeActive_ = false; // the mode selected Sequencer or Live at the last check
    bool running_ = false;
    bool transportLocked_ = false;
    bool hostPlaying_ = false; // the transport of the current block is playing
    double stepPos_ = 0.0;     // in steps from the song start or the free-running start
    double nextOnset_ = 0.0;
    double lastOnset_ = kNoOnset;
    double swing_ = 0.0; // delay of every odd step, in steps, 0..0.5
    double samplesPerStep_ = 1000.0;
    double tempo_ = 120.0; // the last host tempo above 1 BPM
    // The host's loop in steps while it gives one and the position has yet to reach its end in
    // this block; loopEnd_ is then above stepPos_.
    bool looping_ = false;
    double loopStart_ = 0.0;
    double loopEnd_ = 0.0;

    std::int32_t curNote_ = -1;
    std::int32_t prevNote_ = -1; // still held for a slide
    double curGateEnd_ = 0.0;
    double prevGateEnd_ = 0.0;

    std::int64_t anchorStep_ = 0;
    std::int64_t passOffset_ = 0;
    ChainWalk chainWalk_;

    // The Note Out port as the host has heard it.
    std::array<std::uint8_t, kMidiKeyCount> portOpen_{}; // note-on sent, no note-off yet
    // Note-offs to drop: their notes were closed early for a new note of the same key.
    std::array<std::uint8_t, kMidiKeyCount> portSwallow_{};
    // Note-offs that fell due with no output queue, for the next queue there is.
    std::array<std::uint8_t, kMidiKeyCount> portOwed_{};
    bool portOwes_ = false;

    std::int32_t transposeOffset_ = 0;
    std::array<std::int32_t, kMaxHeldKeys> heldKeys_{}; // oldest first
    int heldCount_ = 0;
    bool keyRestart_ = false;

    // Written by the audio side, read by the editor.
    std::atomic<std::int32_t> anchorPattern_{-1}; // where the running chain started
    std::atomic<std::int32_t> playhead_{-1};
    std::atomic<std::int32_t> playingPattern_{-1};
    std::atomic<double> blockTempo_{120.0};
    // Written by the editor, taken by the audio side with an exchange.
    std::atomic<bool> clearHeldRequest_{false};
    std::atomic<std::int32_t> learnTarget_{-1};
};

} // namespace mirzobaltek
