#include "plugin/editor/editor_host.h"

#include <pthread.h>

#include <chrono>
#include <cstring>
#include <system_error>

#include "gui/instrument_window.h"

namespace mirzobaltek {

namespace {

// The X11 window id of a window the host hands over, or 0 when it is not one.
unsigned long x11Window(const clap_window_t* window) {
    if (window == nullptr || window->api == nullptr) return 0;
    if (std::strcmp(window->api, CLAP_WINDOW_API_X11) != 0) return 0;
    return window->x11;
}

} // namespace

EditorHost::EditorHost(EditorBridge& bridge, PatternBridge& patterns, PresetController& presets,
                       const HostServices& host)
    : bridge_(bridge), patterns_(patterns), presets_(presets), host_(host) {}

EditorHost::~EditorHost() {
    destroy();
}

bool EditorHost::apiSupported(const char* api, bool floating) {
    return api != nullptr && !floating && std::strcmp(api, CLAP_WINDOW_API_X11) == 0;
}

bool EditorHost::create(const char* api, bool floating) {
    if (!apiSupported(api, floating)) return false;
    if (window_) return true;
    presets_.prepareList();
    std::unique_ptr<plugincore::Gui> window(createGui(bridge_, patterns_, bridge_));
    if (!window) return false;
    clap_id id = CLAP_INVALID_ID;
    // A host that reports success but hands back no usable id could never tick us.
    if (host_.registerTimer(kEditorTickMs, &id) && id != CLAP_INVALID_ID) {
        timerId_ = id;
    } else {
        timerId_ = CLAP_INVALID_ID;
        if (!startGuiClock(*window)) return false; // the window goes with the unique_ptr
    }
    window_ = std::move(window);
    return true;
}

void EditorHost::destroy() {
    stopGuiClock();
    if (timerId_ != CLAP_INVALID_ID) host_.unregisterTimer(timerId_);
    timerId_ = CLAP_INVALID_ID;
    // No tick can reach the window any more.
    window_.reset();
}

// ---- the clock thread ----

bool EditorHost::startGuiClock(plugincore::Gui& window) {
    clockRunning_.store(true, std::memory_order_release);
    try {
        clockThread_ = std::thread([this, &window] { clockLoop(window); });
    } catch (const std::system_error&) {
        clockRunning_.store(false, std::memory_order_release);
        return false;
    }
    // Named before create returns, so whoever looks at the threads then sees it as ours.
    pthread_setname_np(clockThread_.native_handle(), kEditorClockName);
    return true;
}

void EditorHost::clockLoop(plugincore::Gui& window) {
    std::unique_lock<std::mutex> lock(clockMutex_);
    while (clockRunning_.load(std::memory_order_acquire)) {
        lock.unlock();
        try {
            window.tick();
        } catch (...) {
            // A tick that could not finish (out of memory) is tried again at the next one.
        }
        lock.lock();
        // A wake-up that is not destroy's sleeps on for the rest of the period.
        clockWake_.wait_for(lock, std::chrono::milliseconds(kEditorTickMs),
                            [this] { return !clockRunning_.load(std::memory_order_acquire); });
    }
}

void EditorHost::stopGuiClock() {
    if (!clockRunning_.exchange(false, std::memory_order_acq_rel)) return;
    {
        // The loop tests the flag under this lock before it sleeps: once we have held it, the
        // loop either saw the flag or sleeps and gets the notification.
        const std::lock_guard<std::mutex> lock(clockMutex_);
    }
    clockWake_.notify_all();
    if (clockThread_.joinable()) clockThread_.join();
}

void EditorHost::onTimer(clap_id id) {
    if (window_ && timerId_ != CLAP_INVALID_ID && id == timerId_) window_->tick();
}

// ---- what the host asks of the window ----

bool EditorHost::setScale(double scale) {
    return window_ && window_->setScale(scale);
}

bool EditorHost::getSize(std::uint32_t* width, std::uint32_t* height) const {
    if (!window_ || width == nullptr || height == nullptr) return false;
    unsigned w = 0, h = 0;
    window_->size(&w, &h);
    *width = w;
    *height = h;
    return true;
}

bool EditorHost::getResizeHints(clap_gui_resize_hints_t* hints) const {
    if (!window_ || hints == nullptr) return false;
    unsigned w = 0, h = 0;
    window_->designSize(&w, &h);
    hints->can_resize_horizontally = true;
    hints->can_resize_vertically = true;
    hints->preserve_aspect_ratio = true;
    hints->aspect_ratio_width = w;
    hints->aspect_ratio_height = h;
    return true;
}

bool EditorHost::adjustSize(std::uint32_t* width, std::uint32_t* height) const {
    if (!window_ || width == nullptr || height == nullptr) return false;
    unsigned w = *width, h = *height;
    window_->fitSize(&w, &h);
    *width = w;
    *height = h;
    return true;
}

bool EditorHost::setSize(std::uint32_t width, std::uint32_t height) {
    return window_ && window_->resize(width, height);
}

bool EditorHost::setParent(const clap_window_t* parent) {
    const unsigned long id = x11Window(parent);
    return window_ && id != 0 && window_->embed(id);
}

bool EditorHost::setTransient(const clap_window_t* window) {
    const unsigned long id = x11Window(window);
    return window_ && id != 0 && window_->setTransientFor(id);
}

void EditorHost::suggestTitle(const char* title) {
    if (window_ && title != nullptr) window_->setTitle(title);
}

bool EditorHost::show() {
    if (!window_) return false;
    window_->show();
    return true;
}

bool EditorHost::hide() {
    if (!window_) return false;
    window_->hide();
    return true;
}

} // namespace mirzobaltek
