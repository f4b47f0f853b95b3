/*
 * Wraps the CLAP instance behind the LV2 descriptor. create checks the host's features, builds the
 * object and has guest_ create the instance. connect stores the port buffers, and activate and
 * deactivate bracket the instance's activation. save and restore pass the instance's state blob
 * through the host's state callbacks. The lv2callbacks functions forward each descriptor call to
 * the Lv2Plugin that serves as the LV2 handle.
 */
#include "lv2/lv2_plugin.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include "lv2/blob_stream.h"

namespace mirzobaltek {

namespace {

// Used when the host's options give no maximum block length.
constexpr std::uint32_t kDefaultCallFrames = 4096;
// Above this a host's block is cut into calls anyway; it bounds the scratch buffers.
constexpr std::uint32_t kLargestCallFrames = 65536;

// The host's largest block, when its options say it.
std::uint32_t maxBlockFrom(const LV2_Feature* const* features, const Lv2Uris& uris) {
    const auto* options =
        static_cast<const LV2_Options_Option*>(lv2Feature(features, LV2_OPTIONS__options));
    // The options array ends at an entry with key 0; a missing array ends the loop at once.
    for (const LV2_Options_Option* o = options; o != nullptr && o->key != 0; ++o) {
        if (o->key != uris.maxBlockLength || o->value == nullptr) continue;
        std::int64_t frames = 0;
        // Takes an int or a long of exactly that size; any other type leaves frames at 0 and the
        // scan goes on.
        if (o->type == uris.atomInt && o->size == sizeof(std::int32_t))
            frames = *static_cast<const std::int32_t*>(o->value);
        else if (o->type == uris.atomLong && o->size == sizeof(std::int64_t))
            frames = *static_cast<const std::int64_t*>(o->value);
        // 131072 becomes 65536; zero or negative lengths are skipped.
        if (frames > 0)
            return static_cast<std::uint32_t>(std::min<std::int64_t>(frames, kLargestCallFrames));
    }
    return kDefaultCallFrames;
}

} // namespace

Lv2Plugin::Lv2Plugin(double sampleRate, const LV2_Feature* const* features)
    : log_(features), guest_(log_), sampleRate_(sampleRate) {
    // create has already checked that map is there.
    uris_ = Lv2Uris::map(static_cast<const LV2_URID_Map*>(lv2Feature(features, LV2_URID__map)));
    maxCallFrames_ = maxBlockFrom(features, uris_);
    // The scratch buffers are sized here, once, from the largest call.
    scratchLeft_.assign(maxCallFrames_, 0.0f);
    scratchRight_.assign(maxCallFrames_, 0.0f);
    outEvents_.ctx = this;
    outEvents_.try_push = pushOutput;
    // Until the host says otherwise its ports hold the defaults, which the instance has already.
    for (std::uint32_t id = 0; id < kLv2ControlPortCount; ++id) {
        // Records each port's default as the last value seen, both in lastPortBits_ and in the UI
        // link.
        const float v = portValue(kParams[id], kParams[id].defaultValue);
        lastPortBits_[id] = portBits(v);
        uiLink_.seePort(id, v);
    }
}

Lv2Plugin* Lv2Plugin::create(const clap_plugin_entry_t& entry, double sampleRate,
                             const char* bundlePath, const LV2_Feature* const* features) {
    // Checked before construction, because the constructor maps URIs; a temporary Lv2Log reports
    // the error.
    if (lv2Feature(features, LV2_URID__map) == nullptr) {
        Lv2Log(features).write(Lv2Log::Level::Error, "the host offers no urid:map");
        return nullptr;
    }
    // Written as a negation so that NaN is rejected as well.
    if (!(sampleRate > 0.0)) {
        Lv2Log(features).write(Lv2Log::Level::Error, "the host gave no sample rate");
        return nullptr;
    }
    // Gives null on allocation failure instead of throwing.
    auto* self = new (std::nothrow) Lv2Plugin(sampleRate, features);
    if (self == nullptr) return nullptr;
    if (!self->guest_.create(entry, bundlePath)) {
        // active_ is still false here, so the destructor's deactivate does nothing.
        delete self;
        return nullptr;
    }
    return self;
}

Lv2Plugin::~Lv2Plugin() {
    // Runs before the members are destroyed, so the instance is deactivated before guest_ destroys
    // it.
    deactivate();
}

void Lv2Plugin::connect(std::uint32_t port, void* data) {
    // Control ports take the indices below kLv2ControlPortCount; unknown indices are ignored.
    if (port < kLv2ControlPortCount) {
        controls_[port] = static_cast<const float*>(data);
        return;
    }
    switch (port) {
    case kLv2PortOutLeft:
        outLeft_ = static_cast<float*>(data);
        break;
    case kLv2PortOutRight:
        outRight_ = static_cast<float*>(data);
        break;
    case kLv2PortEventsIn:
        eventsIn_ = static_cast<const LV2_Atom_Sequence*>(data);
        break;
    case kLv2PortNotesOut:
        notesOut_ = static_cast<LV2_Atom_Sequence*>(data);
        break;
    default:
        break;
    }
}

void Lv2Plugin::activate() {
    if (active_) return;
    const clap_plugin_t* p = guest_.plugin();
    // Calls into the instance will span 1 to maxCallFrames_ frames.
    active_ = p->activate(p, sampleRate_, 1, maxCallFrames_);
    if (!active_) log_.write(Lv2Log::Level::Error, "the instrument could not be activated");
    processing_ = false;
    // False on the first activation and true on each one after a successful activation, e.g.
    // activate, deactivate, activate gives false, then true.
    resetOnStart_ = activatedBefore_;
    activatedBefore_ = activatedBefore_ || active_;
}

void Lv2Plugin::deactivate() {
    if (!active_) return;
    const clap_plugin_t* p = guest_.plugin();
    // The host has stopped calling run, so its thread is free of the instance.
    if (processing_) p->stop_processing(p);
    processing_ = false;
    p->deactivate(p);
    active_ = false;
}

// ---- state ----

LV2_State_Status Lv2Plugin::save(LV2_State_Store_Function store, LV2_State_Handle handle) {
    if (store == nullptr) return LV2_STATE_ERR_UNKNOWN;
    std::vector<std::uint8_t> bytes;
    BlobWriter writer{bytes};
    const clap_plugin_t* p = guest_.plugin();
    // The writer gathers the instance's bytes into the local vector.
    if (!guest_.state()->save(p, &writer.stream)) {
        log_.write(Lv2Log::Level::Error, "the state could not be saved");
        return LV2_STATE_ERR_UNKNOWN;
    }
    // The blob is kept in savedBlob_, and the previous save's bytes leave with the local vector.
    savedBlob_.swap(bytes);
    return store(handle, uris_.stateKey, savedBlob_.data(), savedBlob_.size(), uris_.atomChunk,
                 LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status Lv2Plugin::restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle) {
    if (retrieve == nullptr) return LV2_STATE_ERR_UNKNOWN;
    std::size_t size = 0;
    std::uint32_t type = 0;
    std::uint32_t flags = 0;
    const void* data = retrieve(handle, uris_.stateKey, &size, &type, &flags);
    // The ports carry the sound; a state without the blob leaves the rest as it is.
    if (data == nullptr) return LV2_STATE_SUCCESS;
    if (type != uris_.atomChunk) {
        log_.write(Lv2Log::Level::Warning, "state not restored: it is not binary data");
        return LV2_STATE_ERR_BAD_TYPE;
    }
    // The reader covers the host's data, which is only read during this call.
    BlobReader reader{static_cast<const std::uint8_t*>(data), size};
    const clap_plugin_t* p = guest_.plugin();
    if (!guest_.state()->load(p, &reader.stream)) {
        log_.write(Lv2Log::Level::Warning,
                   "state not restored: it is not a MirzoBaltek state, or it is damaged");
        return LV2_STATE_ERR_UNKNOWN;
    }
    for (std::uint32_t id = 0; id < kLv2ControlPortCount; ++id) {
        double plain = kParams[id].defaultValue;
        // If get_value fails, plain keeps the default.
        guest_.params()->get_value(p, id, &plain);
        restoredBits_[id].store(portBits(portValue(kParams[id], plain)), std::memory_order_relaxed);
    }
    // A release increment after the relaxed stores: a reader that acquires the new serial also
    // sees the new bits.
    restoreSerial_.fetch_add(1, std::memory_order_release);
    return LV2_STATE_SUCCESS;
}

// ---- the descriptor's callbacks ----

namespace lv2callbacks {

namespace {

Lv2Plugin* self(LV2_Handle instance) {
    return static_cast<Lv2Plugin*>(instance);
}

LV2_State_Status stateSave(LV2_Handle instance, LV2_State_Store_Function store,
                           LV2_State_Handle handle, std::uint32_t, const LV2_Feature* const*) {
    // A null handle gives an error rather than a call.
    return instance ? self(instance)->save(store, handle) : LV2_STATE_ERR_UNKNOWN;
}

LV2_State_Status stateRestore(LV2_Handle instance, LV2_State_Retrieve_Function retrieve,
                              LV2_State_Handle handle, std::uint32_t, const LV2_Feature* const*) {
    return instance ? self(instance)->restore(retrieve, handle) : LV2_STATE_ERR_UNKNOWN;
}

const LV2_State_Interface kStateInterface = {stateSave, stateRestore};

} // namespace

LV2_Handle instantiate(const clap_plugin_entry_t& entry, double sampleRate, const char* bundlePath,
                       const LV2_Feature* const* features) {
    // Any exception from construction or from creating the instance becomes a null handle, so none
    // crosses the C interface.
    try {
        return Lv2Plugin::create(entry, sampleRate, bundlePath, features);
    } catch (...) {
        return nullptr;
    }
}

void connectPort(LV2_Handle instance, std::uint32_t port, void* data) {
    if (instance) self(instance)->connect(port, data);
}

void activate(LV2_Handle instance) {
    if (instance) self(instance)->activate();
}

void run(LV2_Handle instance, std::uint32_t frames) {
    if (instance) self(instance)->run(frames);
}

void deactivate(LV2_Handle instance) {
    if (instance) self(instance)->deactivate();
}

void cleanup(LV2_Handle instance) {
    // Deleting a null handle does nothing.
    delete self(instance);
}

const void* extensionData(const char* uri) {
    // State is the only extension offered.
    if (uri != nullptr && std::strcmp(uri, LV2_STATE__interface) == 0) return &kStateInterface;
    return nullptr;
}

} // namespace lv2callbacks

} // namespace mirzobaltek
