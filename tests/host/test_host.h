#pragma once

// A small CLAP host for tests and benchmarks: it loads the built module with dlopen, finds
// clap_entry and drives the plug-in as a DAW would.
//
//   mbtest::Module module;                    // MB_MODULE_PATH, entry init'ed
//   mbtest::Host host;                        // records every callback the plug-in makes
//   mbtest::Instance inst(module, host);      // created and init'ed
//   inst.activate(48000, 1, 512);
//   mbtest::EventList ev;
//   ev.noteOn(0, 60, 0.8);
//   inst.render(48000, 256, &ev);             // 1 s in blocks of 256, events at absolute times
//   inst.left();                              // the rendered audio
//
// The editor side: Instance::guiDelegate(), patternAccess() and windowHost() return the three
// interfaces the module's editor is given, through the module's own editor hook (an extension
// id of the instance, plugin/editor/editor_hook.h), so tests can make edits and read meters the way
// the editor does. Nothing else about the instance is reachable from here. The editor window
// itself is opened through the gui extension like a DAW does (Instance::guiCreate and the
// calls after it, test_host_gui.cpp); host_window.h makes the X window a host embeds it into.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <clap/clap.h>

#include "gui/core/sequencer/pattern_access.h"
#include "gui/core/window/gui_delegate.h"
#include "gui/core/window/window_host.h"
#include "pattern/steps.h"

namespace mbtest {

// ---- the module ----

class Module {
public:
    explicit Module(const std::string& path = MB_MODULE_PATH, bool initEntry = true);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    bool loaded() const { return entryPoint != nullptr; }
    const std::string& error() const { return lastError; }
    const std::string& path() const { return modulePath; }
    const clap_plugin_entry_t* entry() const { return entryPoint; }
    const void* factory(const char* id) const;
    const clap_plugin_factory_t* pluginFactory() const;

private:
    std::string modulePath;
    std::string lastError;
    void* handle = nullptr;
    const clap_plugin_entry_t* entryPoint = nullptr;
    bool initialised = false;
};

// Names of the symbols the file's dynamic symbol table defines (nm -D --defined-only).
std::vector<std::string> definedDynamicSymbols(const std::string& path);

// ---- the host record and its extensions ----

// The plug-in may call the host from any of its threads (an editor's request_flush, a log line),
// so every callback records under the host's lock. Read the records once those threads are done.
class Host {
public:
    Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    const clap_host_t* clap() const { return &record; }
    void setVersion(uint32_t major, uint32_t minor, uint32_t revision);

    // Which extensions the host offers; all on by default.
    bool offerParams = true;
    bool offerLog = true;
    bool offerTimerSupport = true;
    bool offerGui = true;
    bool offerState = true;
    bool offerPresetLoad = true;
    bool offerTail = true;
    // register_timer fails when false.
    bool timersWork = true;

    // What the plug-in asked for.
    int extensionQueryCount = 0;
    int requestRestartCount = 0;
    int requestProcessCount = 0;
    int requestCallbackCount = 0;
    int requestFlushCount = 0;
    int rescanCount = 0;
    uint32_t lastRescanFlags = 0;
    int clearCount = 0;
    int markDirtyCount = 0;
    std::vector<std::pair<int32_t, std::string>> logs;
    std::set<clap_id> timers; // registered and not yet unregistered
    int registerTimerCount = 0;
    int unregisterTimerCount = 0;
    uint32_t lastTimerPeriod = 0;
    int resizeHintsChangedCount = 0;
    int requestResizeCount = 0;
    uint32_t lastResizeWidth = 0;
    uint32_t lastResizeHeight = 0;
    // Some hosts answer request_resize by setting the size at once, from inside the call: when
    // set, request_resize calls this plug-in's gui set_size with the size asked for (the host's
    // lock released) and returns its result, kept in lastSetSizeAnswer.
    const clap_plugin_t* answerResizeWith = nullptr;
    int setSizeAnswers = 0;
    bool lastSetSizeAnswer = false;
    // The resize records above, read under the host's lock: an editor without a host timer asks
    // from its own clock thread while the test looks.
    struct ResizeRecord {
        int hintsChanged = 0;
        int requests = 0;
        uint32_t width = 0;
        uint32_t height = 0;
        int setSizeAnswers = 0;
        bool lastSetSizeAnswer = false;
    };
    ResizeRecord resizeRecord();
    struct PresetLoadReport {
        bool error = false;
        uint32_t kind = 0;
        std::string location;
        std::string loadKey;
        std::string message;
    };
    std::vector<PresetLoadReport> presetLoadReports;
    // Counted without the lock: the plug-in calls tail changed from its audio thread.
    std::atomic<int> tailChangedCount{0};

    static Host& from(const clap_host_t* host);

private:
    clap_host_t record{};
    clap_id nextTimerId = 1;
    std::mutex mutex;
    friend struct HostCallbacks;
    friend struct Locked;
};

// ---- events ----

// Input events, kept sorted by time (stable: events of equal time stay in insertion order).
class EventList {
public:
    EventList();
    EventList(const EventList& other);
    EventList& operator=(const EventList& other);

    void add(const clap_event_header_t& event); // copies event.size bytes
    void noteOn(uint32_t time, int16_t key, double velocity, int32_t noteId = -1, int16_t port = 0,
                int16_t channel = 0);
    void noteOff(uint32_t time, int16_t key, int32_t noteId = -1, int16_t port = 0,
                 int16_t channel = 0);
    void choke(uint32_t time, int16_t key, int32_t noteId = -1);
    void paramValue(uint32_t time, clap_id id, double value);
    void paramMod(uint32_t time, clap_id id, double amount, int32_t noteId = -1);
    void midi(uint32_t time, uint8_t status, uint8_t data1, uint8_t data2, uint16_t port = 0);
    void clear() { events.clear(); }

    uint32_t size() const { return static_cast<uint32_t>(events.size()); }
    const clap_event_header_t* get(uint32_t index) const;
    const clap_input_events_t* clap() const { return &list; }
    // The events whose time lies in [begin, begin + length), re-timed relative to begin.
    EventList slice(uint32_t begin, uint32_t length) const;

private:
    std::vector<std::vector<uint8_t>> events;
    clap_input_events_t list{};
};

// Captures the plug-in's output events. After `capacity` events further pushes are refused.
class OutputEvents {
public:
    OutputEvents();
    OutputEvents(const OutputEvents&) = delete;
    OutputEvents& operator=(const OutputEvents&) = delete;

    size_t capacity = SIZE_MAX;
    std::vector<std::vector<uint8_t>> events;
    int refused = 0;

    const clap_output_events_t* clap() const { return &list; }
    void clear() { events.clear(); }
    const clap_event_header_t* header(size_t i) const;
    template <typename T> const T& as(size_t i) const {
        return *reinterpret_cast<const T*>(events[i].data());
    }
    size_t countOfType(uint16_t type) const;

private:
    clap_output_events_t list{};
};

// ---- transport ----

struct Transport {
    double tempo = 120.0;
    bool hasTempo = true;
    bool playing = false;
    bool hasBeats = true;
    double beats = 0.0; // position at the start of the next block
    // A loop over [loopStart, loopEnd) beats. Like hosts that loop at period boundaries, the
    // block that crosses the end is handed over with the position it starts at, and the jump
    // shows only in the next block's position (late by the frames played past the end). The
    // range itself is in the record only with reportLoop.
    bool looping = false;
    bool reportLoop = true;
    double loopStart = 0.0;
    double loopEnd = 0.0;

    clap_event_transport_t record() const; // song_pos_beats in 2^-31 beat
    void advance(uint32_t frames, double sampleRate);
};

// ---- streams that move at most `chunk` bytes per call ----

class IStream {
public:
    IStream(std::vector<uint8_t> bytes, uint64_t chunk = UINT64_MAX);
    const clap_istream_t* clap() const { return &stream; }
    std::vector<uint8_t> data;
    uint64_t chunk;
    uint64_t position = 0;
    bool failNextRead = false; // the next read returns -1

private:
    clap_istream_t stream{};
};

class OStream {
public:
    explicit OStream(uint64_t chunk = UINT64_MAX);
    const clap_ostream_t* clap() const { return &stream; }
    std::vector<uint8_t> data;
    uint64_t chunk;
    int64_t failAfterBytes = -1; // once this many bytes are written, writes return -1

private:
    clap_ostream_t stream{};
};

// ---- a plug-in instance ----

class Instance {
public:
    Instance(const Module& module, Host& host, const char* pluginId = nullptr);
    ~Instance(); // deactivates if active, then destroys
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    bool created() const { return plugin != nullptr; }
    const clap_plugin_t* clapPlugin() const { return plugin; }
    bool initOk() const { return initResult; }

    bool activate(double sampleRate = 48000.0, uint32_t minFrames = 1, uint32_t maxFrames = 4096);
    void deactivate();
    bool active() const { return isActive; }
    double sampleRate() const { return rate; }

    const void* extension(const char* id) const;
    const clap_plugin_params_t* params() const;
    double paramValue(clap_id id) const; // NaN when get_value fails

    // One process call over `frames` samples into the instance's own stereo buffers.
    // Set channelCount to 1 or nullBuffers to exercise bad outputs.
    clap_process_status process(uint32_t frames, const EventList* in = nullptr,
                                OutputEvents* out = nullptr, const Transport* transport = nullptr);
    uint32_t channelCount = 2;
    bool nullBuffers = false;
    bool noOutputs = false;
    // A host that honours CLAP_PROCESS_SLEEP: once the plug-in asks to sleep, process() no
    // longer calls it until a block brings input events; a skipped block is silent and
    // counted in skippedBlocks.
    bool honourSleep = false;
    int skippedBlocks = 0;

    // Renders `frames` samples in blocks of `block`, appending them to left()/right(). Events
    // carry absolute times and are handed to the block they fall in; a playing transport moves
    // on block by block. Returns the status of the last block.
    clap_process_status render(uint32_t frames, uint32_t block, const EventList* events = nullptr,
                               OutputEvents* out = nullptr, Transport* transport = nullptr);
    const std::vector<float>& left() const { return renderedLeft; }
    const std::vector<float>& right() const { return renderedRight; }
    void clearRendered();
    // The last process call's buffers.
    const std::vector<float>& blockLeft() const { return bufLeft; }
    const std::vector<float>& blockRight() const { return bufRight; }

    // ---- the editor, through the gui and timer-support extensions (test_host_gui.cpp) ----
    // Each is false or does nothing when the plug-in offers no gui extension.
    const clap_plugin_gui_t* gui() const;
    bool guiCreate(const char* api = CLAP_WINDOW_API_X11, bool floating = false);
    void guiDestroy();
    bool guiSetScale(double scale);
    bool guiGetSize(uint32_t* width, uint32_t* height);
    bool guiCanResize();
    bool guiResizeHints(clap_gui_resize_hints_t* hints);
    bool guiAdjustSize(uint32_t* width, uint32_t* height);
    bool guiSetSize(uint32_t width, uint32_t height);
    // An X11 window id under the given api name.
    bool guiSetParent(unsigned long window, const char* api = CLAP_WINDOW_API_X11);
    bool guiSetTransient(unsigned long window, const char* api = CLAP_WINDOW_API_X11);
    void guiSuggestTitle(const char* title);
    bool guiShow();
    bool guiHide();
    // The host's timer firing: on_timer(id) of the timer-support extension.
    void onTimer(clap_id id);

    // The instance as its editor sees it (see the file comment); null without the hook.
    plugincore::GuiDelegate* guiDelegate() const;
    plugincore::PatternAccess* patternAccess() const;
    plugincore::WindowHost* windowHost() const;

private:
    const clap_plugin_t* plugin = nullptr;
    bool initResult = false;
    bool isActive = false;
    bool processing = false;
    bool asleep = false;
    double rate = 48000.0;
    std::vector<float> bufLeft, bufRight;
    std::vector<float> renderedLeft, renderedRight;
    int64_t steadyTime = 0;
};

// Largest absolute sample.
float peak(const std::vector<float>& x, size_t begin = 0, size_t end = SIZE_MAX);

} // namespace mbtest
