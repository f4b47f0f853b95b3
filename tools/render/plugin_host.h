#pragma once

// A small CLAP host for one plug-in instance: loads a module with dlopen, goes through its
// clap_entry and factory like any host would, and tears everything down in reverse order.
// It runs everything on one thread: main-thread calls happen between process calls, which is
// what an offline host may do.

#include <atomic>
#include <cstdint>
#include <string>

#include <clap/clap.h>

namespace mirzobaltek::render {

class PluginHost {
public:
    PluginHost();
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;
    ~PluginHost();

    // dlopen, clap_entry, entry init and the plug-in factory.
    bool load(const std::string& path, std::string& error);
    // Creates and initialises the factory's first plug-in.
    bool create(std::string& error);
    bool activate(double sampleRate, uint32_t maxFrames, std::string& error);
    bool startProcessing(std::string& error);

    // One of the module's factories by id, null when it has none; valid after load.
    const void* factory(const char* id) const;

    const clap_plugin* plugin() const { return plugin_; }
    const clap_plugin_params* params() const { return params_; }

    // The plug-in's own conversion of a display text for parameter id.
    bool textToValue(uint32_t id, const std::string& text, double& value) const;
    bool getValue(uint32_t id, double& value) const;
    // The plug-in's display text of a value of parameter id; "?" when it gives none.
    std::string textFor(uint32_t id, double value) const;
    // The same for the parameter's current value.
    std::string valueText(uint32_t id) const;

    // True when the plug-in reports through its tail extension that its tail never ends.
    bool tailIsEndless() const;

    // Loads a preset through the plug-in's preset-load extension: kind FILE with a path as
    // location, or kind PLUGIN with a load key. describe names the preset in the error line.
    bool loadPreset(uint32_t kind, const std::string& location, const std::string& loadKey,
                    const std::string& describe, std::string& error);

    clap_process_status process(const clap_process& p) const;

    // Runs on_main_thread if the plug-in asked for it since the last call.
    void serviceMainThread();

private:
    static const void* hostGetExtension(const clap_host* host, const char* id);
    static void hostRequestRestart(const clap_host* host);
    static void hostRequestProcess(const clap_host* host);
    static void hostRequestCallback(const clap_host* host);
    static void hostLog(const clap_host* host, clap_log_severity severity, const char* msg);
    static void hostParamsRescan(const clap_host* host, clap_param_rescan_flags flags);
    static void hostParamsClear(const clap_host* host, clap_id id, clap_param_clear_flags flags);
    static void hostParamsRequestFlush(const clap_host* host);
    static void hostPresetError(const clap_host* host, uint32_t kind, const char* location,
                                const char* loadKey, int32_t osError, const char* msg);
    static void hostPresetLoaded(const clap_host* host, uint32_t kind, const char* location,
                                 const char* loadKey);

    clap_host host_{};
    void* handle_ = nullptr;
    const clap_plugin_entry_t* entry_ = nullptr;
    bool entryInitialised_ = false;
    const clap_plugin_factory_t* factory_ = nullptr;
    const clap_plugin* plugin_ = nullptr;
    const clap_plugin_params* params_ = nullptr;
    bool active_ = false;
    bool processing_ = false;
    // Set by request_callback, which a plug-in may call from any thread.
    std::atomic<bool> callbackRequested_{false};
    std::string presetError_;
    bool loadingPreset_ = false; // the load's own error line reports what the plug-in logs
};

} // namespace mirzobaltek::render
