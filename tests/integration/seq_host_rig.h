#pragma once

// A host session for sequencer tests: one instance at 48 kHz with a transport, played block by
// block, with every note event it sends collected at its absolute sample.

#include <cstdint>
#include <memory>
#include <vector>

#include "host/test_host.h"
#include "params/param_choices.h"
#include "params/param_ids.h"

namespace seqtest {

// Parameter ids used by the sequencer tests.
using mirzobaltek::kParamAccentThreshold, mirzobaltek::kParamChainLength,
    mirzobaltek::kParamChainMode, mirzobaltek::kParamChainRepeat, mirzobaltek::kParamGate,
    mirzobaltek::kParamMode, mirzobaltek::kParamPattern, mirzobaltek::kParamPatternOctave,
    mirzobaltek::kParamPatternTrigger, mirzobaltek::kParamSeqRate, mirzobaltek::kParamSeqSteps,
    mirzobaltek::kParamSwing;

inline constexpr double kModeMidi = static_cast<double>(mirzobaltek::PlayMode::Midi);
inline constexpr double kModeSequencer = static_cast<double>(mirzobaltek::PlayMode::Sequencer);
inline constexpr double kModeLive = static_cast<double>(mirzobaltek::PlayMode::Live);
inline constexpr double kRate16th = 2;
inline constexpr double kRate32nd = 0;

struct NoteEvent {
    int64_t time = 0; // absolute sample
    bool on = false;
    int key = -1;
    double velocity = 0.0;
    int16_t port = -1;
};

struct ParamEvent {
    int64_t time = 0;
    uint16_t type = 0; // CLAP_EVENT_PARAM_VALUE or a gesture
    clap_id id = 0;
    double value = 0.0;
};

// A step as the pattern grid writes it.
mirzobaltek::Step note(int pitchClass, int octave = 0, bool accent = false, bool slide = false);
mirzobaltek::Step rest();

class Session {
public:
    explicit Session(double sampleRate = 48000.0);

    plugincore::PatternAccess& pattern() { return *inst->patternAccess(); }
    plugincore::GuiDelegate& gui() { return *inst->guiDelegate(); }

    // A host parameter change, applied at once through params.flush.
    void set(clap_id id, double value);
    // Hands events to params.flush, with an output queue whose events are collected at `now`
    // when withQueue is set, else with none.
    void flush(const mbtest::EventList& events, bool withQueue);
    // Fills pattern p's first steps (0-based p) and clears the rest of the 128.
    void fill(int p, const std::vector<mirzobaltek::Step>& steps);

    // Plays `frames` samples in blocks of `block`; events carry absolute times. Note and
    // parameter events the plug-in sends are collected with absolute times.
    void play(uint32_t frames, uint32_t block = 512, const mbtest::EventList* events = nullptr);
    // Plays until the next block would cross `sample`, then exactly up to it.
    void playTo(int64_t sample, uint32_t block = 512);

    // The state blob through the host's state extension; empty when the save fails.
    std::vector<uint8_t> saveState(uint64_t chunk = UINT64_MAX);
    bool loadState(const std::vector<uint8_t>& blob, uint64_t chunk = UINT64_MAX);
    void windowHostSetAdvanced(bool open) { inst->windowHost()->windowSetAdvancedOpen(open); }
    // Plays one block so the queued editor edits reach the host; returns what arrived.
    std::vector<ParamEvent> drainEdits();

    std::vector<NoteEvent> noteOns() const;
    std::vector<NoteEvent> noteOffs() const;

    mbtest::Module module;
    mbtest::Host host;
    std::unique_ptr<mbtest::Instance> inst;
    mbtest::Transport transport;
    std::vector<NoteEvent> notes;
    std::vector<ParamEvent> params;
    std::vector<float> audio; // the left channel of everything played
    int64_t now = 0;

private:
    // Collects what the plug-in sent, at `now` plus each event's time.
    void collect(const mbtest::OutputEvents& out);
};

} // namespace seqtest
