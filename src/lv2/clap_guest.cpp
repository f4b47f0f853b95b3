/*
 * Plays the CLAP host to one instance of the instrument inside the LV2 wrapper. The constructor
 * fills a clap_host_t whose host_data points back to the guest; create opens the entry, makes the
 * plugin through its factory and fetches its extensions; the destructor undoes these steps in
 * reverse. The static callback tables route each plugin call to its guest through from. Requests
 * that may arrive on any thread, a main-thread callback or a resize, are parked in atomics that
 * the UI thread drains, and registered timers sit in slots that fireDueTimers polls.
 */
#include "lv2/clap_guest.h"

#include <cstring>

#include "plugin/entry.h"

namespace mirzobaltek {

// One set of tables serves every guest; each callback finds its own guest through the clap_host_t
// it receives.
const clap_host_log_t ClapGuest::kLog = {ClapGuest::log};
const clap_host_params_t ClapGuest::kParams = {ClapGuest::rescan, ClapGuest::clearParam,
                                               ClapGuest::requestFlush};
const clap_host_gui_t ClapGuest::kGui = {ClapGuest::resizeHintsChanged, ClapGuest::requestResize,
                                         ClapGuest::requestShow, ClapGuest::requestHide,
                                         ClapGuest::guiClosed};
const clap_host_timer_support_t ClapGuest::kTimers = {ClapGuest::registerTimer,
                                                      ClapGuest::unregisterTimer};
const clap_host_preset_load_t ClapGuest::kPresetLoad = {ClapGuest::presetError,
                                                        ClapGuest::presetLoaded};

// The plugin is given &host_, and host_data points here, so the guest must stay at one address for
// as long as the plugin lives.
ClapGuest::ClapGuest(const Lv2Log& log) : log_(log) {
    host_.clap_version = CLAP_VERSION;
    host_.host_data = this;
    host_.name = "MirzoBaltek LV2";
    host_.vendor = kPluginVendor;
    host_.url = kPluginUrl;
    host_.version = kPluginVersion;
    host_.get_extension = hostExtension;
    host_.request_restart = requestRestart;
    host_.request_process = requestProcess;
    host_.request_callback = requestCallback;
}

ClapGuest::~ClapGuest() {
    // The plugin is released before the entry that made it, and each is released only if create
    // got that far.
    if (plugin_ != nullptr) plugin_->destroy(plugin_);
    if (entry_ != nullptr) entry_->deinit();
}

bool ClapGuest::create(const clap_plugin_entry_t& entry, const char* bundlePath) {
    if (!entry.init(bundlePath != nullptr ? bundlePath : "")) {
        log_.write(Lv2Log::Level::Error, "the CLAP entry refused to open");
        return false;
    }
    // Set only after init succeeded, so the destructor calls deinit only for an entry that was
    // opened.
    entry_ = &entry;
    const auto* factory =
        static_cast<const clap_plugin_factory_t*>(entry.get_factory(CLAP_PLUGIN_FACTORY_ID));
    plugin_ = factory ? factory->create_plugin(factory, &host_, kPluginId) : nullptr;
    // When create_plugin works but init fails, plugin_ stays set and the destructor still destroys
    // it.
    if (plugin_ == nullptr || !plugin_->init(plugin_)) {
        log_.write(Lv2Log::Level::Error, "the instrument could not be created");
        return false;
    }
    params_ =
        static_cast<const clap_plugin_params_t*>(plugin_->get_extension(plugin_, CLAP_EXT_PARAMS));
    state_ =
        static_cast<const clap_plugin_state_t*>(plugin_->get_extension(plugin_, CLAP_EXT_STATE));
    gui_ = static_cast<const clap_plugin_gui_t*>(plugin_->get_extension(plugin_, CLAP_EXT_GUI));
    if (params_ == nullptr || state_ == nullptr) {
        log_.write(Lv2Log::Level::Error, "the instrument offers no parameters or state");
        return false;
    }
    return true;
}

// ---- the UI thread ----

void ClapGuest::fireDueTimers() {
    const auto* timers = static_cast<const clap_plugin_timer_support_t*>(
        plugin_->get_extension(plugin_, CLAP_EXT_TIMER_SUPPORT));
    if (timers == nullptr || timers->on_timer == nullptr) return;
    const auto now = std::chrono::steady_clock::now();
    for (Timer& t : timers_) {
        // Free slots carry CLAP_INVALID_ID, and a timer not yet due waits for a later pass.
        if (t.id == CLAP_INVALID_ID || now < t.due) continue;
        // The next one counts from now: a host that idles late gets no burst of ticks.
        t.due = now + t.period;
        timers->on_timer(plugin_, t.id);
    }
}

void ClapGuest::answerCallbackRequest() {
    // The flag is cleared before on_main_thread runs, so a request made during that call is kept
    // for the next pass, and several requests between passes bring one call. Acquire pairs with
    // the release in requestCallback.
    if (callbackRequested_.exchange(false, std::memory_order_acquire))
        plugin_->on_main_thread(plugin_);
}

bool ClapGuest::takeResizeRequest(std::uint32_t& width, std::uint32_t& height) {
    // Zero means nothing is pending; requestResize refuses zero sizes, so a real request never
    // packs to 0. Only the latest request survives.
    const std::uint64_t packed = resizeRequest_.exchange(0, std::memory_order_acquire);
    if (packed == 0) return false;
    width = static_cast<std::uint32_t>(packed >> 32);
    height = static_cast<std::uint32_t>(packed & 0xFFFFFFFFu);
    return true;
}

// ---- the host record's callbacks ----

ClapGuest& ClapGuest::from(const clap_host_t* host) {
    return *static_cast<ClapGuest*>(host->host_data);
}

const void* ClapGuest::hostExtension(const clap_host_t* host, const char* id) {
    if (host == nullptr || id == nullptr) return nullptr;
    if (std::strcmp(id, CLAP_EXT_LOG) == 0) return &kLog;
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &kParams;
    if (std::strcmp(id, CLAP_EXT_GUI) == 0) return &kGui;
    if (std::strcmp(id, CLAP_EXT_PRESET_LOAD) == 0 ||
        std::strcmp(id, CLAP_EXT_PRESET_LOAD_COMPAT) == 0)
        return &kPresetLoad;
    // Timer support is offered only while offerTimers_ is set, and registerTimer checks the flag
    // again.
    if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0 &&
        from(host).offerTimers_.load(std::memory_order_relaxed))
        return &kTimers;
    return nullptr;
}

// The LV2 host decides about activation and processing; it calls run whenever it runs.
void ClapGuest::requestRestart(const clap_host_t*) {}
void ClapGuest::requestProcess(const clap_host_t*) {}

void ClapGuest::requestCallback(const clap_host_t* host) {
    from(host).callbackRequested_.store(true, std::memory_order_release);
}

void ClapGuest::log(const clap_host_t* host, clap_log_severity severity, const char* message) {
    // Error and every higher severity map to Error, warning maps to Warning, and the lower levels
    // map to Note.
    const Lv2Log::Level level = severity >= CLAP_LOG_ERROR     ? Lv2Log::Level::Error
                                : severity == CLAP_LOG_WARNING ? Lv2Log::Level::Warning
                                                               : Lv2Log::Level::Note;
    from(host).log_.write(level, message);
}

void ClapGuest::rescan(const clap_host_t*, clap_param_rescan_flags) {}
void ClapGuest::clearParam(const clap_host_t*, clap_id, clap_param_clear_flags) {}
void ClapGuest::requestFlush(const clap_host_t*) {}
void ClapGuest::resizeHintsChanged(const clap_host_t*) {}

bool ClapGuest::requestResize(const clap_host_t* host, std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) return false;
    // Width goes in the high 32 bits and height in the low ones, so 800 by 600 packs as 800
    // shifted left by 32, ORed with 600.
    const std::uint64_t packed = (static_cast<std::uint64_t>(width) << 32) | height;
    from(host).resizeRequest_.store(packed, std::memory_order_release);
    return true;
}

// The window is embedded: the LV2 host shows and hides it.
bool ClapGuest::requestShow(const clap_host_t*) {
    return false;
}
bool ClapGuest::requestHide(const clap_host_t*) {
    return false;
}
void ClapGuest::guiClosed(const clap_host_t*, bool) {}

// The first tick is due one period after registration, and ids come from a rising counter.
// Registration fails while offerTimers_ is clear or when no slot is free.
bool ClapGuest::registerTimer(const clap_host_t* host, std::uint32_t periodMs, clap_id* id) {
    ClapGuest& g = from(host);
    if (id == nullptr || !g.offerTimers_.load(std::memory_order_relaxed)) return false;
    for (Timer& t : g.timers_) {
        if (t.id != CLAP_INVALID_ID) continue;
        t.id = g.nextTimerId_++;
        t.period = std::chrono::milliseconds(periodMs);
        t.due = std::chrono::steady_clock::now() + t.period;
        *id = t.id;
        return true;
    }
    return false;
}

bool ClapGuest::unregisterTimer(const clap_host_t* host, clap_id id) {
    for (Timer& t : from(host).timers_) {
        // Testing id as well means that unregistering CLAP_INVALID_ID never clears a free slot and
        // returns false.
        if (t.id == id && id != CLAP_INVALID_ID) {
            t.id = CLAP_INVALID_ID;
            return true;
        }
    }
    return false;
}

// The instance writes the same failure to the log as well.
void ClapGuest::presetError(const clap_host_t*, std::uint32_t, const char*, const char*,
                            std::int32_t, const char*) {}

void ClapGuest::presetLoaded(const clap_host_t*, std::uint32_t, const char*, const char*) {}

} // namespace mirzobaltek
