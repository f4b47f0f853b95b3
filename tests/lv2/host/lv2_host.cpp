/*
 * Host-side harness that loads the LV2 plugin binary for tests. UridMap hands out URIDs from 1 up
 * under a mutex; Binary opens the shared object and fetches the plugin and UI descriptors;
 * Features builds the null-terminated feature list an Offer asks for and records log messages;
 * EventInput forges a sequence of MIDI, time-position and object events into its own buffer.
 * Plugin sets controls to their defaults, instantiates, connects ports to its own buffers and
 * activates; each run marks the note output's room, runs the instance and reads back the notes it
 * wrote.
 */
#include "lv2/host/lv2_host.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <lv2/buf-size/buf-size.h>
#include <lv2/midi/midi.h>
#include <lv2/time/time.h>

#include "lv2/lv2_ids.h"
#include "lv2/port_layout.h"
#include "params/param_table.h"

namespace lv2test {

// The bundle directory comes from the MB_LV2_BUNDLE macro and is passed to instantiate as the
// bundle path.
std::string bundlePath() {
    return MB_LV2_BUNDLE;
}

std::string binaryPath() {
    return bundlePath() + "/" + mirzobaltek::kLv2BinaryName;
}

// The value a control port holds before any change: the parameter's default converted through
// portValue.
float defaultPortValue(std::uint32_t id) {
    const plugincore::ParamDesc& d = mirzobaltek::kParams[id];
    return mirzobaltek::portValue(d, d.defaultValue);
}

// ---- UridMap ----

UridMap::UridMap() {
    // The handles point at this object, so a UridMap must stay where it is while the features are
    // in use; capture-free lambdas convert to the plain function pointers LV2 expects.
    map_.handle = this;
    map_.map = [](LV2_URID_Map_Handle h, const char* uri) {
        return static_cast<UridMap*>(h)->map(uri);
    };
    unmap_.handle = this;
    unmap_.unmap = [](LV2_URID_Unmap_Handle h, LV2_URID id) {
        return static_cast<UridMap*>(h)->unmap(id);
    };
}

// IDs are 1 plus the URI's index, so 0 never names a URI, and a URI mapped again gets its first ID
// back; the mutex lets instances map from any thread.
LV2_URID UridMap::map(const char* uri) {
    const std::lock_guard lock(mutex_);
    const auto it = ids_.find(uri);
    if (it != ids_.end()) return it->second;
    uris_.emplace_back(uri);
    const auto id = static_cast<LV2_URID>(uris_.size());
    ids_.emplace(uri, id);
    return id;
}

const char* UridMap::unmap(LV2_URID id) {
    const std::lock_guard lock(mutex_);
    // IDs outside 1 to the number mapped so far give null.
    return id >= 1 && id <= uris_.size() ? uris_[id - 1].c_str() : nullptr;
}

// ---- Binary ----

Binary::Binary(const std::string& path) {
    // RTLD_NOW resolves every symbol at load, so an unresolved one fails here with dlerror's text
    // instead of later in a test.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* e = dlerror();
        error_ = e ? e : "dlopen failed";
        return;
    }
    const auto pluginEntry =
        reinterpret_cast<LV2_Descriptor_Function>(dlsym(handle_, "lv2_descriptor"));
    const auto uiEntry =
        reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(handle_, "lv2ui_descriptor"));
    // Both entry points must exist, but a null UI descriptor from index 0 is accepted; only a null
    // plugin descriptor is an error.
    if (pluginEntry == nullptr || uiEntry == nullptr) {
        error_ = "the binary exports no lv2_descriptor or lv2ui_descriptor";
        return;
    }
    plugin = pluginEntry(0);
    ui = uiEntry(0);
    if (plugin == nullptr) error_ = "lv2_descriptor(0) is null";
}

Binary::~Binary() {
    if (handle_ != nullptr) dlclose(handle_);
}

// ---- Features ----

Features::Features(Offer offer) : offer_(offer), maxBlock_(offer.maxBlock) {
    mapFeature_ = {LV2_URID__map, urids.mapFeature()};
    unmapFeature_ = {LV2_URID__unmap, urids.unmapFeature()};
    log_ = {this, logPrintf, logVprintf};
    logFeature_ = {LV2_LOG__log, &log_};
    // The maxBlockLength option points at maxBlock_, so the value lives as long as this object;
    // the all-zero entry ends the options array.
    options_.push_back({LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_BUF_SIZE__maxBlockLength),
                        sizeof(std::int32_t), urids.map(LV2_ATOM__Int), &maxBlock_});
    options_.push_back({LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});
    optionsFeature_ = {LV2_OPTIONS__options, options_.data()};
    // Only the features the offer asks for are listed, so tests can see how the plugin copes
    // without one; the list ends with null as LV2 requires.
    if (offer.map) list_.push_back(&mapFeature_);
    if (offer.unmap) list_.push_back(&unmapFeature_);
    if (offer.log) list_.push_back(&logFeature_);
    if (offer.options) list_.push_back(&optionsFeature_);
    list_.push_back(nullptr);
}

int Features::logPrintf(LV2_Log_Handle handle, LV2_URID type, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    const int n = logVprintf(handle, type, fmt, ap);
    va_end(ap);
    return n;
}

// Formats into 1024 bytes, cutting longer messages, and returns vsnprintf's count for the full
// text. An unmapped type is stored as an empty URI, and the lock guards logs_ against messages
// from other threads.
int Features::logVprintf(LV2_Log_Handle handle, LV2_URID type, const char* fmt, va_list ap) {
    auto* self = static_cast<Features*>(handle);
    char text[1024];
    const int n = std::vsnprintf(text, sizeof text, fmt, ap);
    const char* typeUri = self->urids.unmap(type);
    const std::lock_guard lock(self->logMutex_);
    self->logs_.emplace_back(typeUri ? typeUri : "", text);
    return n;
}

std::vector<std::pair<std::string, std::string>> Features::logs() {
    const std::lock_guard lock(logMutex_);
    // Returns a copy taken under the lock.
    return logs_;
}

void Features::clearLogs() {
    const std::lock_guard lock(logMutex_);
    logs_.clear();
}

// ---- EventInput ----

EventInput::EventInput(UridMap& urids) : urids_(urids), buffer_(8192) {
    // buffer_ holds 8192 words, 64 KiB, for the events forged between clears.
    lv2_atom_forge_init(&forge_, urids.mapFeature());
    clear();
}

void EventInput::clear() {
    // Points the forge back at the buffer's start and opens a new sequence with unit 0, timed in
    // frames, dropping everything forged since the last clear.
    lv2_atom_forge_set_buffer(&forge_, reinterpret_cast<std::uint8_t*>(buffer_.data()),
                              buffer_.size() * sizeof(std::uint64_t));
    lv2_atom_forge_sequence_head(&forge_, &seqFrame_, 0);
}

void EventInput::frameTime(std::int64_t frame) {
    lv2_atom_forge_frame_time(&forge_, frame);
}

void EventInput::midi(std::int64_t frame, const std::vector<std::uint8_t>& bytes) {
    atom(frame, urids_.map(LV2_MIDI__MidiEvent), bytes);
}

void EventInput::atom(std::int64_t frame, LV2_URID type, const std::vector<std::uint8_t>& body) {
    // Every event needs its frame time written before its atom.
    frameTime(frame);
    lv2_atom_forge_atom(&forge_, static_cast<std::uint32_t>(body.size()), type);
    if (!body.empty())
        lv2_atom_forge_write(&forge_, body.data(), static_cast<std::uint32_t>(body.size()));
}

void EventInput::position(std::int64_t frame, const Position& p) {
    frameTime(frame);
    LV2_Atom_Forge_Frame obj;
    lv2_atom_forge_object(&forge_, &obj, 0, urids_.map(LV2_TIME__Position));
    const auto key = [this](const char* uri) { lv2_atom_forge_key(&forge_, urids_.map(uri)); };
    // Only the fields set in p are written, each with the atom type chosen here; the pop then
    // closes the object so its size covers every key.
    if (p.frame) {
        key(LV2_TIME__frame);
        lv2_atom_forge_long(&forge_, *p.frame);
    }
    if (p.speed) {
        key(LV2_TIME__speed);
        lv2_atom_forge_float(&forge_, static_cast<float>(*p.speed));
    }
    if (p.bar) {
        key(LV2_TIME__bar);
        lv2_atom_forge_long(&forge_, *p.bar);
    }
    if (p.barBeat) {
        key(LV2_TIME__barBeat);
        lv2_atom_forge_float(&forge_, static_cast<float>(*p.barBeat));
    }
    if (p.beat) {
        key(LV2_TIME__beat);
        lv2_atom_forge_double(&forge_, *p.beat);
    }
    if (p.beatUnit) {
        key(LV2_TIME__beatUnit);
        lv2_atom_forge_int(&forge_, static_cast<std::int32_t>(*p.beatUnit));
    }
    if (p.beatsPerBar) {
        key(LV2_TIME__beatsPerBar);
        lv2_atom_forge_float(&forge_, static_cast<float>(*p.beatsPerBar));
    }
    if (p.bpm) {
        key(LV2_TIME__beatsPerMinute);
        lv2_atom_forge_float(&forge_, static_cast<float>(*p.bpm));
    }
    lv2_atom_forge_pop(&forge_, &obj);
}

void EventInput::object(std::int64_t frame, LV2_URID otype, LV2_URID key, std::int32_t value) {
    frameTime(frame);
    LV2_Atom_Forge_Frame obj;
    // An object of type otype holding one int property under key.
    lv2_atom_forge_object(&forge_, &obj, 0, otype);
    lv2_atom_forge_key(&forge_, key);
    lv2_atom_forge_int(&forge_, value);
    lv2_atom_forge_pop(&forge_, &obj);
}

// ---- Plugin ----

Plugin::Plugin(const Binary& binary, Features& features, double sampleRate, bool connect)
    : in(features.urids), left(kMaxFrames), right(kMaxFrames), desc_(binary.plugin),
      features_(features), controls_(mirzobaltek::kParamCount) {
    // Controls hold their defaults before instantiation, so connected ports read those values from
    // the first run.
    for (std::uint32_t id = 0; id < mirzobaltek::kParamCount; ++id)
        controls_[id] = defaultPortValue(id);
    // If the descriptor is missing or instantiate fails, handle_ stays null, and activate and the
    // destructor then do nothing.
    if (desc_ == nullptr) return;
    handle_ = desc_->instantiate(desc_, sampleRate, bundlePath().c_str(), features.list());
    if (handle_ == nullptr) return;
    if (connect) connectAll();
    activate();
}

Plugin::~Plugin() {
    if (handle_ == nullptr) return;
    deactivate();
    desc_->cleanup(handle_);
}

void Plugin::connectAll() {
    for (std::uint32_t id = 0; id < mirzobaltek::kParamCount; ++id)
        desc_->connect_port(handle_, id, &controls_[id]);
    desc_->connect_port(handle_, mirzobaltek::kLv2PortOutLeft, left.data());
    desc_->connect_port(handle_, mirzobaltek::kLv2PortOutRight, right.data());
    desc_->connect_port(handle_, mirzobaltek::kLv2PortEventsIn, in.sequence());
    // The note output is kMaxFrames words; prepareRun and readNotes do nothing until it is
    // allocated here.
    noteOutBuffer_.assign(kMaxFrames, 0);
    desc_->connect_port(handle_, mirzobaltek::kLv2PortNotesOut, noteOutBuffer_.data());
    notesConnected_ = true;
}

void Plugin::disconnect(std::uint32_t port) {
    desc_->connect_port(handle_, port, nullptr);
    // Disconnecting the note output stops readNotes from reading the buffer.
    if (port == mirzobaltek::kLv2PortNotesOut) notesConnected_ = false;
}

void Plugin::disconnectAll() {
    for (std::uint32_t port = 0; port < mirzobaltek::kLv2PortCount; ++port)
        disconnect(port);
}

void Plugin::activate() {
    if (active_ || handle_ == nullptr) return;
    if (desc_->activate) desc_->activate(handle_);
    active_ = true;
}

void Plugin::deactivate() {
    if (!active_) return;
    if (desc_->deactivate) desc_->deactivate(handle_);
    active_ = false;
}

// Each block marks the output's room, runs, then collects the notes written.
void Plugin::run(std::uint32_t frames) {
    prepareRun();
    runInstance(frames);
    readNotes();
}

void Plugin::prepareRun() {
    if (noteOutBuffer_.empty()) return;
    auto* out = reinterpret_cast<LV2_Atom_Sequence*>(noteOutBuffer_.data());
    // Before each run the output sequence's atom size is set to the room offered, the buffer's
    // bytes capped at noteOutCapacity, and the instance writes its events into that room.
    out->atom.size = std::min<std::uint32_t>(noteOutCapacity,
                                             static_cast<std::uint32_t>(noteOutBuffer_.size() * 8));
    out->atom.type = 0;
}

void Plugin::readNotes() {
    notes_.clear();
    if (noteOutBuffer_.empty() || !notesConnected_) return;
    // Walk what the instance wrote; a malformed sequence shows as a missing note in the tests.
    auto* out = reinterpret_cast<LV2_Atom_Sequence*>(noteOutBuffer_.data());
    // Each event is copied out with its frame time and body bytes.
    LV2_ATOM_SEQUENCE_FOREACH(out, ev) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(ev + 1);
        notes_.push_back(
            {ev->time.frames, std::vector<std::uint8_t>(bytes, bytes + ev->body.size)});
    }
}

LV2_State_Status Plugin::save(SavedState& state) {
    const auto* iface = static_cast<const LV2_State_Interface*>(
        desc_->extension_data ? desc_->extension_data(LV2_STATE__interface) : nullptr);
    // Without extension_data or the state interface nothing is saved.
    if (iface == nullptr) return LV2_STATE_ERR_NO_FEATURE;
    // The store callback copies each value under its key, so a key stored twice keeps its last
    // value.
    const auto store = [](LV2_State_Handle h, std::uint32_t key, const void* value,
                          std::size_t size, std::uint32_t type, std::uint32_t flags) {
        auto* s = static_cast<SavedState*>(h);
        const auto* b = static_cast<const std::uint8_t*>(value);
        (*s)[key] = {type, flags, std::vector<std::uint8_t>(b, b + size)};
        return LV2_STATE_SUCCESS;
    };
    return iface->save(handle_, store, &state, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                       features_.list());
}

LV2_State_Status Plugin::restore(const SavedState& state) {
    const auto* iface = static_cast<const LV2_State_Interface*>(
        desc_->extension_data ? desc_->extension_data(LV2_STATE__interface) : nullptr);
    if (iface == nullptr) return LV2_STATE_ERR_NO_FEATURE;
    const auto retrieve = [](LV2_State_Handle h, std::uint32_t key, std::size_t* size,
                             std::uint32_t* type, std::uint32_t* flags) -> const void* {
        const auto* s = static_cast<const SavedState*>(h);
        const auto it = s->find(key);
        if (it == s->end()) return nullptr;
        // A host hands an empty value out as a valid pointer, not as a missing one.
        static const std::uint8_t kNothing = 0;
        *size = it->second.bytes.size();
        *type = it->second.type;
        *flags = it->second.flags;
        return it->second.bytes.empty() ? &kNothing : it->second.bytes.data();
    };
    // retrieve only reads the map; the const_cast lets it pass through the non-const handle.
    return iface->restore(handle_, retrieve, const_cast<SavedState*>(&state), 0, features_.list());
}

} // namespace lv2test
