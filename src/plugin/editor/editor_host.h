#pragma once

// The editor as the instance hosts it: the window (createGui over the two bridges), the clock
// that ticks it every 33 ms and what the CLAP gui and timer-support calls do with them. The clock
// is the host's timer when the host offers one, otherwise a thread of our own; never both.
//
// Threads: everything runs on the host's main thread except the clock thread's loop. The window
// and the timer id change only in create and destroy. The clock thread is started once the
// window exists and is joined before the window goes, so it uses the window without asking for
// it again; the window itself serialises the host's calls with the tick. The clock never holds
// anything of ours while it ticks, so a host that answers the editor's resize request by
// setting the size at once, from inside that request, finds the window free.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include <clap/clap.h>

#include "gui/core/window/gui_delegate.h"
#include "plugin/editor/editor_bridge.h"
#include "plugin/editor/pattern_bridge.h"
#include "plugin/host_services.h"
#include "plugin/preset_controller.h"

namespace mirzobaltek {

// The editor's clock period.
inline constexpr std::uint32_t kEditorTickMs = 33;
// The name the clock thread carries (as the system shows it), so it can be told apart.
inline constexpr char kEditorClockName[] = "mb-editor-clock";

class EditorHost {
public:
    EditorHost(EditorBridge& bridge, PatternBridge& patterns, PresetController& presets,
               const HostServices& host);
    ~EditorHost(); // destroys the editor if it is still open
    EditorHost(const EditorHost&) = delete;
    EditorHost& operator=(const EditorHost&) = delete;

    // Only an embedded X11 window: api "x11", not floating.
    static bool apiSupported(const char* api, bool floating);

    // Makes the window and starts its clock; true at once when a window exists. Fails, leaving
    // no window, for another api or a floating window, without an X display, or when no clock
    // can be had.
    bool create(const char* api, bool floating);
    // Stops the clock (the thread joined, or the host timer given back), then frees the window.
    void destroy();

    // Each is false, or does nothing, without a window and for null arguments.
    bool setScale(double scale);
    bool getSize(std::uint32_t* width, std::uint32_t* height) const;
    // The design size's aspect ratio, kept while the host resizes.
    bool getResizeHints(clap_gui_resize_hints_t* hints) const;
    bool adjustSize(std::uint32_t* width, std::uint32_t* height) const;
    // False when the window could not take that size (it takes the nearest it can).
    bool setSize(std::uint32_t width, std::uint32_t height);
    bool setParent(const clap_window_t* parent);
    bool setTransient(const clap_window_t* window);
    void suggestTitle(const char* title);
    bool show();
    bool hide();

    // The host's timer: ticks the window when id is the timer registered for it.
    void onTimer(clap_id id);

private:
    bool startGuiClock(plugincore::Gui& window);
    void clockLoop(plugincore::Gui& window);
    void stopGuiClock();

    EditorBridge& bridge_;
    PatternBridge& patterns_;
    PresetController& presets_;
    const HostServices& host_;

    std::unique_ptr<plugincore::Gui> window_;
    clap_id timerId_ = CLAP_INVALID_ID; // the host timer that ticks the window, if any
    std::thread clockThread_;
    // Whether the clock thread runs: set before it starts; cleared by destroy, which then wakes
    // and joins it. The thread reads it before each tick and each sleep.
    std::atomic<bool> clockRunning_{false};
    // Only for the clock's sleep, so that destroy need not wait it out.
    std::mutex clockMutex_;
    std::condition_variable clockWake_;
};

} // namespace mirzobaltek
