#pragma once

// MirzoBaltekPlugin: one instance per track, the owner the host's record points to. It holds the
// instance's parts and ties them to CLAP:
// - ParamStore: the parameter values, modulation and the editor's edit queue;
// - SequenceData: the bank, the chain settings and the key map;
// - SequencerPlayer: the sequencer as it plays, with the Note Out port;
// - PresetController: the preset list, loads, saves and packs;
// - EditorFeed: the meter, the note display and the audition shots;
// - EditorBridge: the editor's GuiDelegate and WindowHost (parameters, meters, presets, window);
// - PatternBridge: the editor's PatternAccess (the bank and the sequencer);
// - EditorHost: the editor's window and its clock, behind the gui and timer-support extensions;
// - the voice (AcidEngine) and the delay (DelayStage), which only the audio thread touches.
//
// Threads: process and reset run on the host's audio thread; params.flush there or, while the
// host is not processing, on its main thread; activation, state, the other extension calls,
// preset loads and on_main_thread on the main thread; the editor's tick on the main thread (the
// host's timer) or on the editor's own clock thread. The editor reaches the instance only
// through the two bridges; tests reach them through the editor hook (editor_hook.h).

#include <cstdint>

#include <clap/clap.h>

#include "dsp/acid_engine.h"
#include "dsp/delay.h"
#include "params/param_store.h"
#include "plugin/editor/editor_bridge.h"
#include "plugin/editor/editor_feed.h"
#include "plugin/editor/editor_host.h"
#include "plugin/editor/pattern_bridge.h"
#include "plugin/engine_sync.h"
#include "plugin/host_services.h"
#include "plugin/preset_controller.h"
#include "sequencer/sample_rate.h"
#include "sequencer/sequence_data.h"
#include "sequencer/sequencer_player.h"

namespace mirzobaltek {

class MirzoBaltekPlugin {
public:
    explicit MirzoBaltekPlugin(const clap_host_t* host);
    // Closes the editor first: its clock and window use every other part.
    ~MirzoBaltekPlugin();
    MirzoBaltekPlugin(const MirzoBaltekPlugin&) = delete;
    MirzoBaltekPlugin& operator=(const MirzoBaltekPlugin&) = delete;

    // The record the host holds.
    const clap_plugin_t* clapPlugin() const { return &clap_; }
    // The instance behind a record made by clapPlugin; null for null.
    static MirzoBaltekPlugin* fromClap(const clap_plugin_t* plugin);

    // ---- the host's main thread ----

    bool activate(double rate, std::uint32_t minFrames, std::uint32_t maxFrames);
    const void* getExtension(const char* id) const;
    void onMainThread();
    bool stateSave(const clap_ostream_t* stream);
    bool stateLoad(const clap_istream_t* stream);
    bool presetLoad(std::uint32_t kind, const char* location, const char* loadKey);
    // The voice's release plus the longest the delay can still ring at its settings; endless
    // (UINT32_MAX) while the feedback holds a drone.
    std::uint32_t tailGet() const;

    std::uint32_t paramsCount() const;
    bool paramsGetInfo(std::uint32_t index, clap_param_info_t* info) const;
    bool paramsGetValue(clap_id id, double* out) const;
    bool paramsValueToText(clap_id id, double value, char* buf, std::uint32_t size) const;
    bool paramsTextToValue(clap_id id, const char* text, double* out) const;

    // ---- the audio side ----

    void reset();
    clap_process_status process(const clap_process_t* p);
    // Hands every input event to the dispatch, then reports the editor's queued edits on out.
    void paramsFlush(const clap_input_events_t* in, const clap_output_events_t* out);

    // ---- the editor's thread ----

    EditorBridge& editor() { return bridge_; }
    PatternBridge& patterns() { return patterns_; }
    // The host's main thread: the gui and timer-support extensions.
    EditorHost& editorHost() { return editorHost_; }

private:
    // The sequencer's notes reach the voice through this.
    class EngineVoice final : public PlayerVoice {
    public:
        explicit EngineVoice(AcidEngine& engine) : engine_(engine) {}
        void stepOn(std::int16_t key, bool accent, bool vibrato) override;
        void stepOff(std::int16_t key) override;
        void releaseAll() override;
        bool holdsNotes() const override;

    private:
        AcidEngine& engine_;
    };

    // Event dispatch: host events in process and params.flush. Ignores null events, foreign
    // spaces, unknown types and events shorter than their type's record.
    void handleEvent(const clap_event_header_t* ev);
    void syncEngine();
    // The delay's settings from the parameters and the tempo.
    void syncDelay();
    // Reports the queued edits on out at sample 0; with no usable queue they are discarded.
    void drainEdits(const clap_output_events_t* out);
    std::uint32_t tailFor(const DelaySettings& d) const;
    // Audio thread: tells the host when the settings have changed the tail.
    void reportTailChange();

    clap_plugin_t clap_{}; // its plugin_data is this instance
    HostServices host_;
    ParamStore params_;
    SequenceData data_;
    AcidEngine engine_;
    DelayStage delay_;
    EngineVoice voice_{engine_};
    SequencerPlayer player_{params_, data_, voice_};
    PresetController presets_{params_, data_, host_};
    EditorFeed feed_;
    PatternBridge patterns_{params_, data_, player_, presets_, host_};
    EditorBridge bridge_{params_, patterns_, player_, presets_, feed_, host_};
    EditorHost editorHost_{bridge_, patterns_, presets_, host_};
    double sampleRate_ = kFallbackSampleRate;
    std::uint32_t lastTail_ = 0; // the tail the host last heard of; the audio thread's
};

} // namespace mirzobaltek
