/*
 * Hosts one CLAP plug-in from a shared module for the render. Calls go in order: load opens the
 * module and its factory, create makes and initialises the first plug-in it lists, activate and
 * startProcessing prepare it, and the destructor undoes whichever of these steps succeeded, in
 * reverse. The plug-in's calls back into the host reach this object through host_data; a callback
 * request only sets an atomic flag that serviceMainThread later answers, and loadPreset uses
 * loadingPreset_ and presetError_ to quiet logging and catch the load's error message.
 */
#include "plugin_host.h"

#include <cstdint>
#include <cstdio>

#include <dlfcn.h>

namespace mirzobaltek::render {
namespace {

// host_data was pointed at this object in the constructor, so each callback can reach its state; a
// null host gives null.
PluginHost* self(const clap_host* host) {
    return host ? static_cast<PluginHost*>(host->host_data) : nullptr;
}

std::string lastDlError() {
    const char* e = dlerror();
    return e ? e : "unknown error";
}

} // namespace

PluginHost::PluginHost() {
    host_.clap_version = CLAP_VERSION;
    host_.host_data = this;
    host_.name = "mirzobaltek-render";
    host_.vendor = "MirzoBaltek";
    host_.url = "";
    host_.version = "1.0";
    host_.get_extension = &PluginHost::hostGetExtension;
    host_.request_restart = &PluginHost::hostRequestRestart;
    host_.request_process = &PluginHost::hostRequestProcess;
    host_.request_callback = &PluginHost::hostRequestCallback;
}

// Each teardown step runs only if its setup step succeeded, as the pointers and flags record; a
// failed load still closes the handle it opened.
PluginHost::~PluginHost() {
    if (plugin_) {
        if (processing_) plugin_->stop_processing(plugin_);
        if (active_) plugin_->deactivate(plugin_);
        plugin_->destroy(plugin_);
    }
    if (entry_ && entryInitialised_) entry_->deinit();
    if (handle_) dlclose(handle_);
}

bool PluginHost::load(const std::string& path, std::string& error) {
    // Clears any earlier error so the message read after a failed dlopen belongs to this call.
    dlerror();
    // RTLD_NOW resolves every symbol now, so a module with missing symbols fails here rather than
    // mid-render; RTLD_LOCAL keeps its symbols out of later lookups.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        error = "cannot load module '" + path + "': " + lastDlError();
        return false;
    }
    entry_ = static_cast<const clap_plugin_entry_t*>(dlsym(handle_, "clap_entry"));
    if (!entry_) {
        error = "no clap_entry in '" + path + "'";
        return false;
    }
    if (!clap_version_is_compatible(entry_->clap_version) || !entry_->init || !entry_->deinit ||
        !entry_->get_factory) {
        error = "'" + path + "' has an incompatible clap_entry";
        return false;
    }
    if (!entry_->init(path.c_str())) {
        error = "the module '" + path + "' refused to initialise";
        return false;
    }
    // Set only after init succeeded, so deinit is never called for an entry that refused init.
    entryInitialised_ = true;
    factory_ =
        static_cast<const clap_plugin_factory_t*>(entry_->get_factory(CLAP_PLUGIN_FACTORY_ID));
    if (!factory_ || factory_->get_plugin_count(factory_) == 0) {
        error = "the module '" + path + "' offers no plug-in";
        return false;
    }
    return true;
}

bool PluginHost::create(std::string& error) {
    // Only the factory's first plug-in is created, whatever else the module offers.
    const clap_plugin_descriptor_t* desc = factory_->get_plugin_descriptor(factory_, 0);
    if (!desc || !desc->id) {
        error = "the module has no plug-in descriptor";
        return false;
    }
    plugin_ = factory_->create_plugin(factory_, &host_, desc->id);
    if (!plugin_) {
        error = std::string("the plug-in '") + desc->id + "' refused to be created";
        return false;
    }
    if (!plugin_->init(plugin_)) {
        // Destroyed and nulled here so the destructor does not destroy it a second time.
        plugin_->destroy(plugin_);
        plugin_ = nullptr;
        error = std::string("the plug-in '") + desc->id + "' refused to initialise";
        return false;
    }
    // May stay null; every parameter accessor below checks it first.
    params_ =
        static_cast<const clap_plugin_params*>(plugin_->get_extension(plugin_, CLAP_EXT_PARAMS));
    return true;
}

bool PluginHost::activate(double sampleRate, uint32_t maxFrames, std::string& error) {
    // The last block of each part of the render may be shorter, down to one frame.
    if (!plugin_->activate(plugin_, sampleRate, 1, maxFrames)) {
        error = "the plug-in refused to activate at " + std::to_string(sampleRate) + " Hz";
        return false;
    }
    active_ = true;
    return true;
}

bool PluginHost::startProcessing(std::string& error) {
    if (!plugin_->start_processing(plugin_)) {
        error = "the plug-in refused to start processing";
        return false;
    }
    processing_ = true;
    return true;
}

// Other factories are asked for only while the entry is initialised; null comes back otherwise.
const void* PluginHost::factory(const char* id) const {
    return entry_ && entryInitialised_ ? entry_->get_factory(id) : nullptr;
}

bool PluginHost::textToValue(uint32_t id, const std::string& text, double& value) const {
    return params_ && params_->text_to_value &&
           params_->text_to_value(plugin_, id, text.c_str(), &value);
}

bool PluginHost::getValue(uint32_t id, double& value) const {
    return params_ && params_->get_value && params_->get_value(plugin_, id, &value);
}

std::string PluginHost::textFor(uint32_t id, double value) const {
    // A zeroed 256-byte buffer; any failure to render the value reads "?".
    char buf[256] = {};
    if (!params_ || !params_->value_to_text ||
        !params_->value_to_text(plugin_, id, value, buf, sizeof buf))
        return "?";
    return buf;
}

std::string PluginHost::valueText(uint32_t id) const {
    double value = 0.0;
    return getValue(id, value) ? textFor(id, value) : "?";
}

bool PluginHost::tailIsEndless() const {
    const auto* tail =
        static_cast<const clap_plugin_tail*>(plugin_->get_extension(plugin_, CLAP_EXT_TAIL));
    // A tail of INT32_MAX or more is CLAP's mark for an endless tail; a plug-in without the tail
    // extension counts as finite.
    return tail && tail->get && tail->get(plugin_) >= static_cast<uint32_t>(INT32_MAX);
}

bool PluginHost::loadPreset(uint32_t kind, const std::string& location, const std::string& loadKey,
                            const std::string& describe, std::string& error) {
    const auto* ext = static_cast<const clap_plugin_preset_load*>(
        plugin_->get_extension(plugin_, CLAP_EXT_PRESET_LOAD));
    // The stable extension id is tried first, then its compatibility id; hostGetExtension answers
    // both with the same table.
    if (!ext)
        ext = static_cast<const clap_plugin_preset_load*>(
            plugin_->get_extension(plugin_, CLAP_EXT_PRESET_LOAD_COMPAT));
    if (!ext || !ext->from_location) {
        error = "the plug-in cannot load presets";
        return false;
    }
    presetError_.clear();
    // Set for the duration of from_location so hostLog drops the plug-in's messages and
    // hostPresetError records the reason instead.
    loadingPreset_ = true;
    // A preset inside the module has no location; a file has no load key.
    const bool loaded =
        ext->from_location(plugin_, kind, location.empty() ? nullptr : location.c_str(),
                           loadKey.empty() ? nullptr : loadKey.c_str());
    loadingPreset_ = false;
    if (!loaded) {
        error = "cannot load preset '" + describe + "'" +
                (presetError_.empty() ? std::string() : ": " + presetError_);
        return false;
    }
    return true;
}

clap_process_status PluginHost::process(const clap_process& p) const {
    return plugin_->process(plugin_, &p);
}

void PluginHost::serviceMainThread() {
    // exchange clears the flag in the same step that reads it, so a request made during
    // on_main_thread is kept for the next call.
    if (callbackRequested_.exchange(false) && plugin_ && plugin_->on_main_thread)
        plugin_->on_main_thread(plugin_);
}

const void* PluginHost::hostGetExtension(const clap_host*, const char* id) {
    // Static tables, so the pointers handed to the plug-in stay valid for as long as it runs.
    static const clap_host_log kLog = {&PluginHost::hostLog};
    static const clap_host_params kParams = {&PluginHost::hostParamsRescan,
                                             &PluginHost::hostParamsClear,
                                             &PluginHost::hostParamsRequestFlush};
    static const clap_host_preset_load kPresetLoad = {&PluginHost::hostPresetError,
                                                      &PluginHost::hostPresetLoaded};
    if (!id) return nullptr;
    const std::string name = id;
    if (name == CLAP_EXT_LOG) return &kLog;
    if (name == CLAP_EXT_PARAMS) return &kParams;
    if (name == CLAP_EXT_PRESET_LOAD || name == CLAP_EXT_PRESET_LOAD_COMPAT) return &kPresetLoad;
    return nullptr;
}

// Restart and process requests are ignored.
void PluginHost::hostRequestRestart(const clap_host*) {}

void PluginHost::hostRequestProcess(const clap_host*) {}

// Only records the request; the plug-in's on_main_thread runs later from serviceMainThread.
void PluginHost::hostRequestCallback(const clap_host* host) {
    if (PluginHost* h = self(host)) h->callbackRequested_.store(true);
}

void PluginHost::hostLog(const clap_host* host, clap_log_severity severity, const char* msg) {
    // Debug and info chatter stays quiet; a render's stderr is for what went wrong. A failed
    // preset load is logged by the plug-in and reported through on_error as well: the one line
    // the load prints carries it.
    const PluginHost* h = self(host);
    if (h && h->loadingPreset_) return;
    // Debug and info are dropped; warnings and anything more severe reach stderr.
    if (severity >= CLAP_LOG_WARNING && msg)
        std::fprintf(stderr, "mirzobaltek-render: plug-in says: %s\n", msg);
}

void PluginHost::hostParamsRescan(const clap_host*, clap_param_rescan_flags) {}

void PluginHost::hostParamsClear(const clap_host*, clap_id, clap_param_clear_flags) {}

// The render loop flushes and processes on its own schedule; there is nothing to nudge.
void PluginHost::hostParamsRequestFlush(const clap_host*) {}

void PluginHost::hostPresetError(const clap_host* host, uint32_t, const char*, const char*, int32_t,
                                 const char* msg) {
    // Keeps only the last message reported; loadPreset clears it before each load and adds it to
    // its error.
    if (PluginHost* h = self(host)) h->presetError_ = msg ? msg : "";
}

void PluginHost::hostPresetLoaded(const clap_host*, uint32_t, const char*, const char*) {}

} // namespace mirzobaltek::render
