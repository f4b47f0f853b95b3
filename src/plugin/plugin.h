#pragma once

// MirzoBaltekPlugin: one instance per track. It owns the parameter values, the pattern bank, the
// sequencer state, the editor's edit queue, the preset list state and the sound engine with its
// delay. The host sees only the embedded clap_plugin record; the editor sees the instance only
// through GuiDelegate, PatternAccess and WindowHost.
//
// Threads: process and everything it calls run on the host's audio thread; lifecycle and
// extension calls on the host's main thread (params.flush also on the audio thread while the
// host is not processing); the GuiDelegate, PatternAccess and WindowHost operations on the
// editor's clock thread. Words shared between them are atomics, noted where declared.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <clap/clap.h>

#include "dsp/acid_engine.h"
#include "dsp/delay.h"
#include "gui/core/gui_delegate.h"
#include "gui/core/window_host.h"
#include "gui/pattern_access.h"
#include "params/params.h"
#include "pattern/steps.h"
#include "plugin/sequencer.h"

namespace mirzobaltek {

// An atomic that is not lock-free hides a lock, and the audio thread must never wait for the
// editor or the main thread over a word they share.
static_assert(std::atomic<double>::is_always_lock_free && std::atomic<float>::is_always_lock_free &&
                  std::atomic<std::uint32_t>::is_always_lock_free &&
                  std::atomic<std::int32_t>::is_always_lock_free &&
                  std::atomic<std::uint8_t>::is_always_lock_free &&
                  std::atomic<bool>::is_always_lock_free &&
                  std::atomic_ref<std::uint16_t>::is_always_lock_free,
              "a word shared with the audio thread needs a lock on this machine");

enum class EditKind : std::uint8_t { BeginGesture = 0, SetValue = 1, EndGesture = 2 };

// One editor edit on its way to the host.
struct GuiEdit {
    std::uint32_t id = 0;
    double value = 0.0; // plain value; meaningful for SetValue only
    EditKind kind = EditKind::SetValue;
};

// A host callback owed by a preset load: params rescan, preset-load loaded or on_error. CLAP
// allows them only on the host's main thread, so a load made elsewhere parks them until the
// host's on_main_thread call.
struct PresetNotice {
    enum class Kind : std::uint8_t { Rescan, Loaded, Error };
    Kind kind = Kind::Rescan;
    std::uint32_t locationKind = 0;
    std::optional<std::string> location; // as the load received it; nullopt for a null pointer
    std::optional<std::string> loadKey;
    std::string message; // Error only
};

// The preset-load extension, offered under both of its ids.
extern const clap_plugin_preset_load_t kPresetLoadExt;

// The delay's settings as the process call hands them to the stage.
struct DelaySettings {
    bool on = false;
    DelayRouting mode = DelayRouting::Stereo;
    float seconds = 0.0f;
    float feedback = 0.0f;
    float mix = 0.0f;
    float width = 0.0f;
};

inline constexpr std::uint32_t kEditQueueSize = 512;
inline constexpr std::uint32_t kMaxShotsPerBlock = 4;

class MirzoBaltekPlugin final : public plugincore::GuiDelegate,
                                public PatternAccess,
                                public plugincore::WindowHost {
public:
    explicit MirzoBaltekPlugin(const clap_host_t* host);
    ~MirzoBaltekPlugin() override;
    MirzoBaltekPlugin(const MirzoBaltekPlugin&) = delete;
    MirzoBaltekPlugin& operator=(const MirzoBaltekPlugin&) = delete;

    // The record the host holds. Its plugin_data is the instance as its GuiDelegate.
    const clap_plugin_t* clapPlugin() const { return &clap; }
    static MirzoBaltekPlugin* fromClap(const clap_plugin_t* plugin);

    // Lifecycle.
    bool activate(double rate, std::uint32_t minFrames, std::uint32_t maxFrames);
    void reset();
    clap_process_status process(const clap_process_t* p);
    const void* getExtension(const char* id) const;

    // Ports, voice info, tail. The tail is the voice's release plus the longest the delay can
    // still ring at its settings; endless (UINT32_MAX) while the feedback holds a drone.
    std::uint32_t tailGet() const;
    // Audio thread: tells the host when the settings have changed the tail.
    void reportTailChange();
    // The delay's settings from the parameters' real values, its time synced to tempo.
    DelaySettings delaySettings(double tempo) const;

    // Event dispatch: host events in process and params.flush. Ignores null events, foreign
    // spaces, unknown types and events shorter than their type's record.
    void handleEvent(const clap_event_header_t* ev);

    // Parameter surface.
    double realValue(std::uint32_t id) const;
    double plainValue(std::uint32_t id) const;
    std::uint32_t paramsCount() const;
    bool paramsGetInfo(std::uint32_t index, clap_param_info_t* info) const;
    bool paramsGetValue(clap_id id, double* out) const;
    bool paramsValueToText(clap_id id, double value, char* buf, std::uint32_t size) const;
    bool paramsTextToValue(clap_id id, const char* text, double* out) const;
    void paramsFlush(const clap_input_events_t* in, const clap_output_events_t* out);
    void pushGuiEdit(std::uint32_t id, double value, EditKind kind);
    // Stores the clamped value and queues a whole gesture (begin, value, end) for the host.
    void setParamGesture(std::uint32_t id, double value);
    // Reports the queued edits on out at time; with no output queue they are discarded.
    void drainGuiEdits(const clap_output_events_t* out, std::uint32_t time);
    void syncEngineParams();
    void setChainFromLegacy();

    // Sequencer hooks called by the process loop and event dispatch.
    bool sequencerModeSelected() const;
    bool liveModeSelected() const;
    void checkMode();
    void readHostTempo(const clap_event_transport_t* transport);
    void seqBlockStart(const clap_event_transport_t* transport);
    void seqKeyRestart(std::uint32_t pos);
    void seqKeyRelease(std::uint32_t pos);
    std::uint32_t seqSubBlock(std::uint32_t pos, std::uint32_t end, std::uint32_t frames);
    void seqAdvance(std::uint32_t rendered);
    void seqStartStep(double onset);
    void endSequencerNote(std::int32_t key);
    void seqStopAll();
    void emitNote(bool on, std::int32_t key, bool accent);
    // Pushes one note event on outEvents at emitTime; the caller checks there is a queue.
    void pushNote(bool on, std::int32_t key, double velocity);
    // Sends the note-offs owed since they fell due outside process, when there is a queue.
    void sendOwedNoteOffs();
    void pushTranspose(std::int32_t key);
    void popTranspose(std::int32_t key);
    void clearHeldKeys();
    bool liveNoteConsumed(std::int32_t key, std::uint32_t time);

    // State: the host's binary blob (format 4; versions 0-3 and truncated blobs are read too).
    bool stateSave(const clap_ostream_t* stream);
    bool stateLoad(const clap_istream_t* stream);

    // GuiDelegate.
    double guiParamValue(std::uint32_t id) override;
    void guiBeginEdit(std::uint32_t id) override;
    void guiSetParam(std::uint32_t id, double value) override;
    void guiEndEdit(std::uint32_t id) override;
    void guiOutputPeaks(float& left, float& right) override;
    std::uint32_t guiVoiceCount() override;
    std::uint32_t guiVoiceLimit() override;
    std::uint32_t guiEventCounter() override;
    const std::vector<plugincore::GuiPreset>& guiPresets() override;
    int guiCurrentPreset() override;
    bool guiPresetEdited() override;
    void guiLoadPreset(int index) override;
    std::string guiSuggestedPresetName() override;
    bool guiSavePreset(const std::string& name, std::string& error) override;
    bool guiPresetFoldersSupported() override;
    std::vector<std::string> guiPresetPacks() override;
    std::string guiPackPathFor(const std::string& folder) override;
    bool guiExportPack(const std::string& folder, const std::string& destination,
                       std::string& error) override;
    bool guiImportPack(const std::string& path, std::string& folder, std::string& error) override;
    void guiVersionClicked() override;
    void guiKeyboardTaken() override;

    // PatternAccess.
    Step seqStep(int pattern, int step) override;
    void seqSetStep(int pattern, int step, const Step& s) override;
    int seqLength() override;
    int seqPlayhead() override;
    bool seqEnabled() override;
    int seqPattern() override;
    int seqPlayingPattern() override;
    int seqShownPattern() override;
    int seqPendingPattern() override;
    bool seqPatternEmpty(int pattern) override;
    std::uint32_t seqSeed() override;
    std::uint32_t seqSeedMax() override;
    void seqSetSeed(std::uint32_t seed) override;
    void seqGenerate() override;
    void seqGenerateNew() override;
    bool seqLive() override;
    int seqLearnTarget() override;
    void seqSetLearnTarget(int target) override;
    int seqMappedNote(int target) override;
    void seqClearMap(int target) override;
    void seqStepPattern(int delta) override;
    void seqTranspose(int pattern, int semitones) override;
    int seqPatternOctave() override;
    void seqSetPatternOctave(int octave) override;
    std::string seqExportMidi() override;

    // WindowHost.
    void windowRequestResize(unsigned width, unsigned height) override;
    bool windowAdvancedOpen() override;
    void windowSetAdvancedOpen(bool open) override;

    // Host services; each checks that the host and the extension exist.
    const void* hostExtension(const char* id) const;
    void requestFlush() const;

    // Presets. The list is built once, on first use, and rebuilt after a save or an import.
    void ensurePresetList();
    void rebuildPresetList();
    // The preset-load extension's from_location: kind 0 loads the file at location, kind 1 the
    // built-in preset named by loadKey. A failed load changes nothing and is reported to the host.
    bool presetLoadFromLocation(std::uint32_t kind, const char* location, const char* loadKey);
    // Both expect presetMutex held; the host callbacks they owe are appended to notices.
    bool loadPresetLocked(std::uint32_t kind, const char* location, const char* loadKey,
                          std::vector<PresetNotice>& notices);
    void reportPresetError(std::uint32_t kind, const char* location, const char* loadKey,
                           const std::string& message, std::vector<PresetNotice>& notices);
    bool onMainThread() const;
    const clap_host_preset_load_t* hostPresetLoad() const;
    // Hands notices to the host now on its main thread, else parks them and asks for a callback.
    void sendPresetNotices(std::vector<PresetNotice>& notices);
    void deliverPresetNotice(const PresetNotice& notice) const;
    // Main thread: the parked notices, in the order they were made.
    void deliverPresetNotices();

    clap_plugin_t clap;
    const clap_host_t* host;

    // Plain values and modulation offsets by id. Host events (audio thread), the editor, state
    // and preset load write whole words; the last writer wins.
    std::array<std::atomic<double>, kParamCount> paramValues;
    std::array<std::atomic<double>, kParamCount> paramMods;
    std::atomic<bool> paramsDirty{true}; // any writer sets, the audio thread takes by exchange

    // Written by the audio thread after every block, read by the editor.
    std::atomic<std::uint32_t> voiceCount{0};
    std::atomic<std::uint32_t> eventCounter{0};
    std::atomic<float> meterLeft{0.0f};
    std::atomic<float> meterRight{0.0f};
    float peakHoldLeft = 0.0f;
    float peakHoldRight = 0.0f;

    std::atomic<std::uint32_t> shotRequests{0}; // editor adds, audio thread takes by exchange

    // The bank, pattern-major; one packed step is the unit of exchange with the editor.
    PatternBank bank{};
    std::array<TransposeMemory, kPatternCount> transposeMemory{};
    std::uint32_t genCounter = 0; // "new pattern" presses; editor thread only
    SequencerState seq;
    bool seqModeActive = false;

    // The current process call's output queue and the time stamped on events sent from it.
    const clap_output_events_t* outEvents = nullptr;
    std::uint32_t emitTime = 0;

    // Single producer (editor), single consumer (process or params.flush). The producer
    // publishes an entry by a release store of editWrite; the drainer frees slots by a release
    // store of editRead. Only the counters' difference is used, so they wrap harmlessly.
    std::array<GuiEdit, kEditQueueSize> editQueue{};
    std::atomic<std::uint32_t> editWrite{0};
    std::atomic<std::uint32_t> editRead{0};

    // Preset list state. The host's main thread (preset load) and the editor's thread (the gui
    // preset operations) both use it; presetMutex keeps them apart. The audio thread never
    // takes it.
    std::mutex presetMutex;
    std::vector<plugincore::GuiPreset> presets;
    bool presetListBuilt = false;
    int currentPreset = -1;
    std::atomic<bool> presetEdited{false}; // editor edits set it, loads and saves clear it

    // The host creates the instance on its main thread; preset loads made on any other thread
    // park their main-thread callbacks in pendingPresetNotices under presetNoticeMutex.
    const std::thread::id mainThread = std::this_thread::get_id();
    std::mutex presetNoticeMutex;
    std::vector<PresetNotice> pendingPresetNotices;

    std::atomic<bool> advancedOpen{false}; // editor and state load write, editor reads

    AcidEngine engine;
    DelayStage delay;
    double sampleRate = 48000.0;

    // The host's tail extension, asked for at activate; its changed call is for the audio thread
    // only. lastTail is the tail the host last heard of (audio thread; activate sets it).
    const clap_host_tail_t* hostTail = nullptr;
    std::uint32_t lastTail = 0;
};

// The state extension's callbacks, forwarding to stateSave and stateLoad.
extern const clap_plugin_state_t kStateExt;

} // namespace mirzobaltek
