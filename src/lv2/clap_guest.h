#pragma once

// The CLAP host the LV2 edition is to the one instance it wraps: it creates the instance through
// the module's own clap_entry and plug-in factory, as any CLAP host would, and answers the
// instance's calls with what the LV2 host offers:
// - log: the LV2 host's log (or standard error);
// - params: rescan and flush requests need nothing (the UI compares values at every idle);
// - gui: resize requests are kept for the UI, which hands them to ui:resize on its own thread;
// - timer-support: offered only while the LV2 host drives the UI through ui:idleInterface; the
//   UI's idle then fires the timers. Without it the instance ticks its editor from a clock
//   thread of its own, as it does for any CLAP host without timer support;
// - preset-load: nothing to do (the instance logs its failures);
// - request_callback: remembered, and answered with on_main_thread from the UI's idle.
//
// Threads: created and destroyed on the host's main thread; the editor calls on the UI thread;
// the flags the instance may set from other threads are atomic.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>

#include <clap/clap.h>

#include "lv2/lv2_log.h"

namespace mirzobaltek {

class ClapGuest {
public:
    explicit ClapGuest(const Lv2Log& log);
    // Destroys the instance, then closes the entry.
    ~ClapGuest();
    ClapGuest(const ClapGuest&) = delete;
    ClapGuest& operator=(const ClapGuest&) = delete;

    // Opens the entry with the bundle's path and creates and initialises the instance; false,
    // with a log line, when any step fails.
    bool create(const clap_plugin_entry_t& entry, const char* bundlePath);

    const clap_plugin_t* plugin() const { return plugin_; }
    const clap_plugin_params_t* params() const { return params_; }
    const clap_plugin_state_t* state() const { return state_; }
    const clap_plugin_gui_t* gui() const { return gui_; }

    // ---- the UI thread ----

    // Whether the instance is offered timer support: set before its editor is created.
    void offerTimers(bool offer) { offerTimers_.store(offer, std::memory_order_relaxed); }
    // Fires every registered timer whose period has passed.
    void fireDueTimers();
    // Calls on_main_thread once if the instance asked for it since the last time.
    void answerCallbackRequest();
    // The size the editor last asked for, once; false when it asked for none.
    bool takeResizeRequest(std::uint32_t& width, std::uint32_t& height);

private:
    struct Timer {
        clap_id id = CLAP_INVALID_ID;
        std::chrono::milliseconds period{0};
        std::chrono::steady_clock::time_point due{};
    };
    static constexpr std::size_t kMaxTimers = 4;

    static ClapGuest& from(const clap_host_t* host);
    static const void* hostExtension(const clap_host_t* host, const char* id);
    static void requestRestart(const clap_host_t* host);
    static void requestProcess(const clap_host_t* host);
    static void requestCallback(const clap_host_t* host);
    static void log(const clap_host_t* host, clap_log_severity severity, const char* message);
    static void rescan(const clap_host_t* host, clap_param_rescan_flags flags);
    static void clearParam(const clap_host_t* host, clap_id id, clap_param_clear_flags flags);
    static void requestFlush(const clap_host_t* host);
    static void resizeHintsChanged(const clap_host_t* host);
    static bool requestResize(const clap_host_t* host, std::uint32_t width, std::uint32_t height);
    static bool requestShow(const clap_host_t* host);
    static bool requestHide(const clap_host_t* host);
    static void guiClosed(const clap_host_t* host, bool wasDestroyed);
    static bool registerTimer(const clap_host_t* host, std::uint32_t periodMs, clap_id* id);
    static bool unregisterTimer(const clap_host_t* host, clap_id id);
    static void presetError(const clap_host_t* host, std::uint32_t kind, const char* location,
                            const char* loadKey, std::int32_t osError, const char* message);
    static void presetLoaded(const clap_host_t* host, std::uint32_t kind, const char* location,
                             const char* loadKey);

    static const clap_host_log_t kLog;
    static const clap_host_params_t kParams;
    static const clap_host_gui_t kGui;
    static const clap_host_timer_support_t kTimers;
    static const clap_host_preset_load_t kPresetLoad;

    const Lv2Log& log_;
    clap_host_t host_{};
    const clap_plugin_entry_t* entry_ = nullptr; // set once the entry is open
    const clap_plugin_t* plugin_ = nullptr;
    const clap_plugin_params_t* params_ = nullptr;
    const clap_plugin_state_t* state_ = nullptr;
    const clap_plugin_gui_t* gui_ = nullptr;

    std::atomic<bool> offerTimers_{false};
    std::array<Timer, kMaxTimers> timers_{}; // the UI thread's
    clap_id nextTimerId_ = 1;
    // Set by the instance from any thread, taken by the UI.
    std::atomic<bool> callbackRequested_{false};
    // The asked width in the high half, the height in the low half; 0 when none is waiting.
    std::atomic<std::uint64_t> resizeRequest_{0};
};

} // namespace mirzobaltek
