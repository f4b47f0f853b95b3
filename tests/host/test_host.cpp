/*
 * Implements the test host: Module loads a shared object with dlopen, finds clap_entry and can run
 * its init, while Host fills a clap_host_t whose host_data points back at itself. The static
 * HostCallbacks recover the Host from that pointer and record each call under its mutex.
 * EventList, OutputEvents, IStream and OStream keep bytes behind CLAP C structs whose ctx is the
 * object itself, so copies must re-point ctx. Instance creates the plug-in from the module's
 * factory with the Host's record, and process() builds a fresh clap_process_t for each call from
 * its buffers, the events and a Transport snapshot. render() cuts a span into blocks, slices the
 * events per block and advances the transport after each block; the Module must stay loaded while
 * an Instance uses its code.
 */
#include "host/test_host.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "plugin/editor/editor_hook.h"

namespace mbtest {

// ---- Module ----

Module::Module(const std::string& path, bool initEntry) : modulePath(path) {
    // RTLD_NOW resolves every symbol at load, so a missing one fails here and not in the middle of
    // a test. RTLD_LOCAL keeps the module's symbols out of the global namespace.
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror() may return null, so a fixed message stands in.
        const char* message = dlerror();
        lastError = message ? message : "dlopen failed";
        return;
    }
    entryPoint = static_cast<const clap_plugin_entry_t*>(dlsym(handle, "clap_entry"));
    if (!entryPoint) {
        lastError = "no clap_entry in '" + path + "'";
        return;
    }
    if (initEntry) {
        // With initEntry false the entry is found but not initialised; initialised stays false, so
        // the destructor skips deinit.
        initialised = entryPoint->init(path.c_str());
        if (!initialised) lastError = "clap_entry.init failed";
    }
}

Module::~Module() {
    // deinit runs only after a successful init, and it runs before dlclose because deinit is code
    // inside the module.
    if (initialised) entryPoint->deinit();
    if (handle) dlclose(handle);
}

const void* Module::factory(const char* id) const {
    return entryPoint ? entryPoint->get_factory(id) : nullptr;
}

const clap_plugin_factory_t* Module::pluginFactory() const {
    return static_cast<const clap_plugin_factory_t*>(factory(CLAP_PLUGIN_FACTORY_ID));
}

std::vector<std::string> definedDynamicSymbols(const std::string& path) {
    std::vector<std::string> names;
    const std::string command = "nm -D --defined-only '" + path + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return names;
    char line[1024];
    while (std::fgets(line, sizeof(line), pipe)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        // The name is whatever follows the last blank, so a line like "<address> T clap_entry"
        // gives "clap_entry". A line with no blank adds nothing.
        const size_t lastBlank = text.find_last_of(' ');
        if (lastBlank != std::string::npos) names.push_back(text.substr(lastBlank + 1));
    }
    pclose(pipe);
    return names;
}

// ---- Host ----

// The host a callback is for, locked for as long as the callback records.
struct Locked {
    // The member order matters: host is bound before lock is built from host.mutex.
    explicit Locked(const clap_host_t* h) : host(Host::from(h)), lock(host.mutex) {}
    Host& host;
    std::lock_guard<std::mutex> lock;
};

struct HostCallbacks {
    static const void* getExtension(const clap_host_t* h, const char* id);
    // The temporary Locked lives until the end of the full expression, so the increment happens
    // under the lock.
    static void requestRestart(const clap_host_t* h) { ++Locked(h).host.requestRestartCount; }
    static void requestProcess(const clap_host_t* h) { ++Locked(h).host.requestProcessCount; }
    static void requestCallback(const clap_host_t* h) { ++Locked(h).host.requestCallbackCount; }

    static void rescan(const clap_host_t* h, clap_param_rescan_flags flags) {
        Locked l(h);
        ++l.host.rescanCount;
        l.host.lastRescanFlags = flags;
    }
    static void clear(const clap_host_t* h, clap_id, clap_param_clear_flags) {
        ++Locked(h).host.clearCount;
    }
    static void requestFlush(const clap_host_t* h) { ++Locked(h).host.requestFlushCount; }

    static void log(const clap_host_t* h, clap_log_severity severity, const char* msg) {
        Locked(h).host.logs.emplace_back(severity, msg ? msg : "");
    }

    static bool registerTimer(const clap_host_t* h, uint32_t period, clap_id* id) {
        Locked l(h);
        ++l.host.registerTimerCount;
        l.host.lastTimerPeriod = period;
        // A refused registration is still counted and its period recorded, but it uses no id.
        if (!l.host.timersWork || !id) return false;
        *id = l.host.nextTimerId++;
        l.host.timers.insert(*id);
        return true;
    }
    static bool unregisterTimer(const clap_host_t* h, clap_id id) {
        Locked l(h);
        ++l.host.unregisterTimerCount;
        // Succeeds only for an id that is currently registered; unregistering the same id a second
        // time returns false.
        return l.host.timers.erase(id) == 1;
    }

    static void resizeHintsChanged(const clap_host_t* h) {
        ++Locked(h).host.resizeHintsChangedCount;
    }
    static bool requestResize(const clap_host_t* h, uint32_t w, uint32_t height) {
        const clap_plugin_t* answer = nullptr;
        {
            Locked l(h);
            ++l.host.requestResizeCount;
            l.host.lastResizeWidth = w;
            l.host.lastResizeHeight = height;
            answer = l.host.answerResizeWith;
        }
        // With no plug-in set to answer, every request is simply accepted.
        if (answer == nullptr) return true;
        const auto* gui =
            static_cast<const clap_plugin_gui_t*>(answer->get_extension(answer, CLAP_EXT_GUI));
        // A plug-in without a gui extension counts as a refused set_size.
        const bool applied = gui && gui->set_size(answer, w, height);
        Locked l(h);
        ++l.host.setSizeAnswers;
        l.host.lastSetSizeAnswer = applied;
        return applied;
    }
    // show, hide and closed record nothing; the two requests are always refused.
    static bool requestShow(const clap_host_t*) { return false; }
    static bool requestHide(const clap_host_t*) { return false; }
    static void closed(const clap_host_t*, bool) {}

    static void markDirty(const clap_host_t* h) { ++Locked(h).host.markDirtyCount; }

    static void tailChanged(const clap_host_t* h) {
        // Counted atomically without the lock, so it is safe from the plug-in's audio thread.
        Host::from(h).tailChangedCount.fetch_add(1, std::memory_order_relaxed);
    }

    static void presetError(const clap_host_t* h, uint32_t kind, const char* location,
                            const char* key, int32_t, const char* msg) {
        // Null strings are stored as empty; error is true here and false for presetLoaded.
        Locked(h).host.presetLoadReports.push_back(
            {true, kind, location ? location : "", key ? key : "", msg ? msg : ""});
    }
    static void presetLoaded(const clap_host_t* h, uint32_t kind, const char* location,
                             const char* key) {
        Locked(h).host.presetLoadReports.push_back(
            {false, kind, location ? location : "", key ? key : "", ""});
    }
};

namespace {

// These tables have static storage, so the pointers getExtension hands out stay valid for the
// whole run.
const clap_host_params_t kHostParams = {HostCallbacks::rescan, HostCallbacks::clear,
                                        HostCallbacks::requestFlush};
const clap_host_log_t kHostLog = {HostCallbacks::log};
const clap_host_timer_support_t kHostTimers = {HostCallbacks::registerTimer,
                                               HostCallbacks::unregisterTimer};
const clap_host_gui_t kHostGui = {HostCallbacks::resizeHintsChanged, HostCallbacks::requestResize,
                                  HostCallbacks::requestShow, HostCallbacks::requestHide,
                                  HostCallbacks::closed};
const clap_host_state_t kHostState = {HostCallbacks::markDirty};
const clap_host_tail_t kHostTail = {HostCallbacks::tailChanged};
const clap_host_preset_load_t kHostPresetLoad = {HostCallbacks::presetError,
                                                 HostCallbacks::presetLoaded};

} // namespace

const void* HostCallbacks::getExtension(const clap_host_t* h, const char* id) {
    Locked l(h);
    const Host& host = l.host;
    ++l.host.extensionQueryCount;
    // The query is counted before the null check, so a null id counts too.
    if (!id) return nullptr;
    const std::string_view name(id);
    if (name == CLAP_EXT_PARAMS) return host.offerParams ? &kHostParams : nullptr;
    if (name == CLAP_EXT_LOG) return host.offerLog ? &kHostLog : nullptr;
    if (name == CLAP_EXT_TIMER_SUPPORT) return host.offerTimerSupport ? &kHostTimers : nullptr;
    if (name == CLAP_EXT_GUI) return host.offerGui ? &kHostGui : nullptr;
    if (name == CLAP_EXT_STATE) return host.offerState ? &kHostState : nullptr;
    if (name == CLAP_EXT_TAIL) return host.offerTail ? &kHostTail : nullptr;
    // Both ids return the same table.
    if (name == CLAP_EXT_PRESET_LOAD || name == CLAP_EXT_PRESET_LOAD_COMPAT)
        return host.offerPresetLoad ? &kHostPresetLoad : nullptr;
    return nullptr;
}

Host::Host() {
    record.clap_version = {1, 2, 10};
    // Every callback finds its Host through this pointer. Host cannot be copied or moved, so the
    // pointer stays valid for the Host's lifetime.
    record.host_data = this;
    record.name = "mb test host";
    record.vendor = "MirzoBaltek tests";
    record.url = "";
    record.version = "1.0";
    record.get_extension = HostCallbacks::getExtension;
    record.request_restart = HostCallbacks::requestRestart;
    record.request_process = HostCallbacks::requestProcess;
    record.request_callback = HostCallbacks::requestCallback;
}

void Host::setVersion(uint32_t major, uint32_t minor, uint32_t revision) {
    record.clap_version = {major, minor, revision};
}

Host::ResizeRecord Host::resizeRecord() {
    const std::lock_guard<std::mutex> lock(mutex);
    // Copies the fields under the lock, so the six values come from one consistent moment.
    return {resizeHintsChangedCount, requestResizeCount, lastResizeWidth,
            lastResizeHeight,        setSizeAnswers,     lastSetSizeAnswer};
}

Host& Host::from(const clap_host_t* host) {
    // Precondition: host must be the record of a live Host; any other clap_host_t is undefined
    // behaviour.
    return *static_cast<Host*>(host->host_data);
}

// ---- EventList ----

namespace {

uint32_t listSize(const clap_input_events_t* list) {
    return static_cast<const EventList*>(list->ctx)->size();
}

const clap_event_header_t* listGet(const clap_input_events_t* list, uint32_t index) {
    return static_cast<const EventList*>(list->ctx)->get(index);
}

clap_event_header_t headerOf(uint32_t size, uint32_t time, uint16_t type) {
    // flags is 0 and the space is the core event space for every event built here.
    return clap_event_header_t{size, time, CLAP_CORE_EVENT_SPACE_ID, type, 0};
}

} // namespace

EventList::EventList() {
    list = {this, listSize, listGet};
}

EventList::EventList(const EventList& other) : events(other.events) {
    // The copy points its own list at itself and not at other, so clap() on the copy reads the
    // copy's events.
    list = {this, listSize, listGet};
}

EventList& EventList::operator=(const EventList& other) {
    // list is left as it is, because it already points at this object.
    events = other.events;
    return *this;
}

void EventList::add(const clap_event_header_t& event) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&event);
    // At least the header's size is copied, so the header stays readable even when event.size is
    // smaller. The helpers pass ev.header as the first member of the full struct with size set to
    // the whole struct, so the whole event is copied.
    std::vector<uint8_t> copy(bytes, bytes + std::max<uint32_t>(event.size, sizeof(event)));
    // upper_bound places the event after all events of equal time. For example, times [0, 10, 10,
    // 20] plus a new 10 put it at index 3.
    auto later = std::upper_bound(
        events.begin(), events.end(), event.time, [](uint32_t t, const std::vector<uint8_t>& e) {
            return t < reinterpret_cast<const clap_event_header_t*>(e.data())->time;
        });
    events.insert(later, std::move(copy));
}

void EventList::noteOn(uint32_t time, int16_t key, double velocity, int32_t noteId, int16_t port,
                       int16_t channel) {
    clap_event_note_t ev{};
    ev.header = headerOf(sizeof(ev), time, CLAP_EVENT_NOTE_ON);
    ev.note_id = noteId;
    ev.port_index = port;
    ev.channel = channel;
    ev.key = key;
    ev.velocity = velocity;
    add(ev.header);
}

void EventList::noteOff(uint32_t time, int16_t key, int32_t noteId, int16_t port, int16_t channel) {
    clap_event_note_t ev{};
    ev.header = headerOf(sizeof(ev), time, CLAP_EVENT_NOTE_OFF);
    ev.note_id = noteId;
    ev.port_index = port;
    ev.channel = channel;
    ev.key = key;
    add(ev.header);
}

void EventList::choke(uint32_t time, int16_t key, int32_t noteId) {
    clap_event_note_t ev{};
    ev.header = headerOf(sizeof(ev), time, CLAP_EVENT_NOTE_CHOKE);
    ev.note_id = noteId;
    ev.key = key;
    add(ev.header);
}

void EventList::paramValue(uint32_t time, clap_id id, double value) {
    clap_event_param_value_t ev{};
    ev.header = headerOf(sizeof(ev), time, CLAP_EVENT_PARAM_VALUE);
    ev.param_id = id;
    // In CLAP, -1 in these fields is a wildcard, so the value applies to every note, port, channel
    // and key.
    ev.note_id = -1;
    ev.port_index = -1;
    ev.channel = -1;
    ev.key = -1;
    ev.value = value;
    add(ev.header);
}

void EventList::paramMod(uint32_t time, clap_id id, double amount, int32_t noteId) {
    clap_event_param_mod_t ev{};
    ev.header = headerOf(sizeof(ev), time, CLAP_EVENT_PARAM_MOD);
    ev.param_id = id;
    ev.note_id = noteId;
    ev.port_index = -1;
    ev.channel = -1;
    ev.key = -1;
    ev.amount = amount;
    add(ev.header);
}

void EventList::midi(uint32_t time, uint8_t status, uint8_t data1, uint8_t data2, uint16_t port) {
    clap_event_midi_t ev{};
    ev.header = headerOf(sizeof(ev), time, CLAP_EVENT_MIDI);
    ev.port_index = port;
    ev.data[0] = status;
    ev.data[1] = data1;
    ev.data[2] = data2;
    add(ev.header);
}

const clap_event_header_t* EventList::get(uint32_t index) const {
    if (index >= events.size()) return nullptr;
    // The pointer refers into the vector's storage and stays valid only until the list changes.
    return reinterpret_cast<const clap_event_header_t*>(events[index].data());
}

EventList EventList::slice(uint32_t begin, uint32_t length) const {
    EventList part;
    for (const auto& bytes : events) {
        const auto* h = reinterpret_cast<const clap_event_header_t*>(bytes.data());
        // The time < begin test comes first so the unsigned subtraction cannot wrap. With begin
        // 256 and length 256, time 300 becomes 44 and time 512 is left out.
        if (h->time < begin || h->time - begin >= length) continue;
        std::vector<uint8_t> copy = bytes;
        reinterpret_cast<clap_event_header_t*>(copy.data())->time = h->time - begin;
        // The source is sorted, so appending in order keeps the slice sorted.
        part.events.push_back(std::move(copy));
    }
    return part;
}

// ---- OutputEvents ----

namespace {

bool outputPush(const clap_output_events_t* list, const clap_event_header_t* event) {
    auto* self = static_cast<OutputEvents*>(list->ctx);
    // A null event or a full list counts as a refusal and returns false.
    if (!event || self->events.size() >= self->capacity) {
        ++self->refused;
        return false;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(event);
    // Exactly event->size bytes are copied, taken as the plug-in states them.
    self->events.emplace_back(bytes, bytes + event->size);
    return true;
}

} // namespace

OutputEvents::OutputEvents() {
    list = {this, outputPush};
}

const clap_event_header_t* OutputEvents::header(size_t i) const {
    // i must be below events.size(); there is no bounds check.
    return reinterpret_cast<const clap_event_header_t*>(events[i].data());
}

size_t OutputEvents::countOfType(uint16_t type) const {
    size_t n = 0;
    for (size_t i = 0; i < events.size(); ++i)
        n += header(i)->type == type ? 1 : 0;
    return n;
}

// ---- Transport ----

clap_event_transport_t Transport::record() const {
    clap_event_transport_t t{};
    t.header = headerOf(sizeof(t), 0, CLAP_EVENT_TRANSPORT);
    t.flags = (hasTempo ? uint32_t{CLAP_TRANSPORT_HAS_TEMPO} : 0u) |
              (hasBeats ? uint32_t{CLAP_TRANSPORT_HAS_BEATS_TIMELINE} : 0u) |
              (playing ? uint32_t{CLAP_TRANSPORT_IS_PLAYING} : 0u);
    t.tempo = tempo;
    // Beats become fixed-point clap_beattime by scaling with CLAP_BEATTIME_FACTOR and rounding, so
    // 1.5 beats gives 3221225472.
    t.song_pos_beats = static_cast<clap_beattime>(std::llround(beats * CLAP_BEATTIME_FACTOR));
    // The time signature is always reported as 4/4.
    t.tsig_num = 4;
    t.tsig_denom = 4;
    if (looping && reportLoop) {
        t.flags |= CLAP_TRANSPORT_IS_LOOP_ACTIVE;
        t.loop_start_beats =
            static_cast<clap_beattime>(std::llround(loopStart * CLAP_BEATTIME_FACTOR));
        t.loop_end_beats = static_cast<clap_beattime>(std::llround(loopEnd * CLAP_BEATTIME_FACTOR));
    }
    return t;
}

void Transport::advance(uint32_t frames, double sampleRate) {
    if (!playing) return;
    const double before = beats;
    // Frames become beats through seconds and beats per second. For example, 24000 frames at 48000
    // Hz and 120 bpm add 1 beat.
    beats += frames / sampleRate * tempo / 60.0;
    // The loop wraps only when this step crosses loopEnd from below. For example, in loop [0, 4),
    // 3.5 plus 1 beat gives 4.5, which wraps to 0.5.
    if (looping && loopEnd > loopStart && before < loopEnd && beats >= loopEnd)
        beats = loopStart + std::fmod(beats - loopEnd, loopEnd - loopStart);
}

// ---- streams ----

namespace {

int64_t istreamRead(const clap_istream_t* stream, void* buffer, uint64_t size) {
    auto* self = static_cast<IStream*>(stream->ctx);
    // The failure fires once: the flag clears, and the next read proceeds normally.
    if (self->failNextRead) {
        self->failNextRead = false;
        return -1;
    }
    const uint64_t left = self->data.size() - self->position;
    // Each read moves at most chunk bytes, and returns 0 once position reaches the end.
    const uint64_t n = std::min({size, self->chunk, left});
    if (n > 0) std::memcpy(buffer, self->data.data() + self->position, n);
    self->position += n;
    return static_cast<int64_t>(n);
}

int64_t ostreamWrite(const clap_ostream_t* stream, const void* buffer, uint64_t size) {
    auto* self = static_cast<OStream*>(stream->ctx);
    // The check comes before the write, so a write that crosses the limit completes. With a limit
    // of 10 and 8 bytes held, a 5-byte write leaves 13, and the next write returns -1.
    if (self->failAfterBytes >= 0 &&
        self->data.size() >= static_cast<uint64_t>(self->failAfterBytes))
        return -1;
    const uint64_t n = std::min(size, self->chunk);
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    self->data.insert(self->data.end(), bytes, bytes + n);
    return static_cast<int64_t>(n);
}

} // namespace

IStream::IStream(std::vector<uint8_t> bytes, uint64_t chunkSize)
    : data(std::move(bytes)), chunk(std::max<uint64_t>(chunkSize, 1)) {
    stream = {this, istreamRead};
}

OStream::OStream(uint64_t chunkSize) : chunk(std::max<uint64_t>(chunkSize, 1)) {
    stream = {this, ostreamWrite};
}

// ---- Instance ----

Instance::Instance(const Module& module, Host& host, const char* pluginId) {
    const clap_plugin_factory_t* factory = module.pluginFactory();
    if (!factory) return;
    // With no id given, the factory's first descriptor is used.
    if (!pluginId) {
        const clap_plugin_descriptor_t* desc = factory->get_plugin_descriptor(factory, 0);
        if (!desc) return;
        pluginId = desc->id;
    }
    plugin = factory->create_plugin(factory, host.clap(), pluginId);
    // initResult stays false when creation fails.
    if (plugin) initResult = plugin->init(plugin);
}

Instance::~Instance() {
    if (!plugin) return;
    // Deactivating first stops processing and deactivates the plug-in, so it is never destroyed
    // while active.
    deactivate();
    plugin->destroy(plugin);
}

bool Instance::activate(double sampleRate, uint32_t minFrames, uint32_t maxFrames) {
    if (!plugin || isActive) return false;
    rate = sampleRate;
    asleep = false;
    // The buffers are sized to maxFrames and zeroed before the plug-in activates.
    bufLeft.assign(maxFrames, 0.0f);
    bufRight.assign(maxFrames, 0.0f);
    isActive = plugin->activate(plugin, sampleRate, minFrames, maxFrames);
    return isActive;
}

void Instance::deactivate() {
    if (!plugin || !isActive) return;
    // stop_processing is called only if start_processing succeeded earlier.
    if (processing) plugin->stop_processing(plugin);
    processing = false;
    plugin->deactivate(plugin);
    isActive = false;
}

const void* Instance::extension(const char* id) const {
    return plugin ? plugin->get_extension(plugin, id) : nullptr;
}

const clap_plugin_params_t* Instance::params() const {
    return static_cast<const clap_plugin_params_t*>(extension(CLAP_EXT_PARAMS));
}

double Instance::paramValue(clap_id id) const {
    const clap_plugin_params_t* p = params();
    double value = 0.0;
    // NaN also stands in when the plug-in offers no params extension.
    if (!p || !p->get_value(plugin, id, &value)) return std::nan("");
    return value;
}

clap_process_status Instance::process(uint32_t frames, const EventList* in, OutputEvents* out,
                                      const Transport* transport) {
    if (!plugin) return CLAP_PROCESS_ERROR;
    // Processing starts lazily on the first call after activation; if start_processing fails, the
    // next call tries again.
    if (isActive && !processing) processing = plugin->start_processing(plugin);
    // The buffers grow to fit frames but never shrink, so blockLeft() can be longer than the last
    // block.
    if (bufLeft.size() < frames) {
        bufLeft.resize(frames);
        bufRight.resize(frames);
    }
    // Zeroing every call means a skipped block, or channels the plug-in left unwritten, read as
    // silence.
    std::fill(bufLeft.begin(), bufLeft.end(), 0.0f);
    std::fill(bufRight.begin(), bufRight.end(), 0.0f);
    // A block is skipped only when honourSleep is set, the previous call returned SLEEP and the
    // block has no input events; steady time still advances.
    if (honourSleep && asleep && (!in || in->size() == 0)) {
        ++skippedBlocks;
        steadyTime += frames;
        return CLAP_PROCESS_SLEEP;
    }
    float* channels[2] = {bufLeft.data(), bufRight.data()};
    float* nulls[2] = {nullptr, nullptr};
    clap_audio_buffer_t output{};
    output.data32 = nullBuffers ? nulls : channels;
    output.channel_count = channelCount;
    clap_event_transport_t t{};
    if (transport) t = transport->record();

    // A block without events gets an empty list, so in_events is never null.
    EventList empty;
    clap_process_t p{};
    p.steady_time = steadyTime;
    p.frames_count = frames;
    p.transport = transport ? &t : nullptr;
    p.audio_outputs = noOutputs ? nullptr : &output;
    p.audio_outputs_count = noOutputs ? 0 : 1;
    p.in_events = in ? in->clap() : empty.clap();
    p.out_events = out ? out->clap() : nullptr;
    // steadyTime advances after being copied into p, so the next block starts exactly frames
    // later.
    steadyTime += frames;
    const clap_process_status status = plugin->process(plugin, &p);
    // Each call's status decides whether the next block may be skipped.
    asleep = status == CLAP_PROCESS_SLEEP;
    return status;
}

clap_process_status Instance::render(uint32_t frames, uint32_t block, const EventList* events,
                                     OutputEvents* out, Transport* transport) {
    clap_process_status status = CLAP_PROCESS_CONTINUE;
    // A block size of 0 becomes 1, so the loop always makes progress.
    block = std::max<uint32_t>(block, 1);
    for (uint32_t done = 0; done < frames;) {
        const uint32_t n = std::min(block, frames - done);
        const EventList part = events ? events->slice(done, n) : EventList();
        status = process(n, &part, out, transport);
        // Only the first n samples are appended, because the buffers may be longer than this
        // block.
        renderedLeft.insert(renderedLeft.end(), bufLeft.begin(), bufLeft.begin() + n);
        renderedRight.insert(renderedRight.end(), bufRight.begin(), bufRight.begin() + n);
        // The transport advances after the call, so each block sees the position at its own start.
        if (transport) transport->advance(n, rate);
        done += n;
    }
    return status;
}

void Instance::clearRendered() {
    renderedLeft.clear();
    renderedRight.clear();
}

namespace {

const mirzobaltek::EditorHook* editorHook(const clap_plugin_t* plugin) {
    if (!plugin) return nullptr;
    // A plug-in that does not offer the hook returns null here, and all three accessors then give
    // null.
    return static_cast<const mirzobaltek::EditorHook*>(
        plugin->get_extension(plugin, mirzobaltek::kEditorHookId));
}

} // namespace

plugincore::GuiDelegate* Instance::guiDelegate() const {
    const mirzobaltek::EditorHook* hook = editorHook(plugin);
    return hook ? hook->delegate(plugin) : nullptr;
}

plugincore::PatternAccess* Instance::patternAccess() const {
    const mirzobaltek::EditorHook* hook = editorHook(plugin);
    return hook ? hook->patterns(plugin) : nullptr;
}

plugincore::WindowHost* Instance::windowHost() const {
    const mirzobaltek::EditorHook* hook = editorHook(plugin);
    return hook ? hook->windowHost(plugin) : nullptr;
}

float peak(const std::vector<float>& x, size_t begin, size_t end) {
    // end is clamped to the vector's size; when begin is at or past end the loop does not run and
    // the result is 0.
    end = std::min(end, x.size());
    float p = 0.0f;
    for (size_t i = begin; i < end; ++i)
        p = std::max(p, std::fabs(x[i]));
    return p;
}

} // namespace mbtest
