/*
 * Keeps one process-wide list of registered displays and their error states behind a mutex, and
 * installs Xlib's error and I/O error handlers while that list is non-empty. Errors on a listed
 * display are counted or mark it broken; errors on any other display go to the handler that was
 * installed before ours. The first registration saves the previous handlers, and the last
 * unregistration restores them.
 */
#include "gui/core/window/x11_errors.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace plugincore {

namespace {

// previousError and previousIOError are written only when the list goes from empty to one entry,
// so they hold the handlers that were in place before ours.
struct Registry {
    std::mutex mutex;
    std::vector<std::pair<Display*, XErrorState*>> displays;
    XErrorHandler previousError = nullptr;
    XIOErrorHandler previousIOError = nullptr;
};

// A function-local static is built once, thread-safely, on first use, so registration needs no
// separate setup call.
Registry& registry() {
    static Registry r;
    return r;
}

XErrorState* stateOf(Display* display) {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    for (const auto& [d, s] : r.displays)
        if (d == display) return s;
    return nullptr;
}

// Counts the error and returns 0 so Xlib carries on. The registry lock is taken only to read the
// saved handler and is let go before calling it, so a previous handler that calls back in cannot
// deadlock.
int onError(Display* display, XErrorEvent* event) {
    if (XErrorState* state = stateOf(display)) {
        state->errors.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    XErrorHandler previous;
    {
        Registry& r = registry();
        const std::lock_guard lock(r.mutex);
        previous = r.previousError;
    }
    return previous ? previous(display, event) : 0;
}

// Called by Xlib before the per-display exit handler; returning is allowed and keeps the
// process alive.
int onIOError(Display* display) {
    if (XErrorState* state = stateOf(display)) {
        state->broken.store(true, std::memory_order_relaxed);
        return 0;
    }
    XIOErrorHandler previous;
    {
        Registry& r = registry();
        const std::lock_guard lock(r.mutex);
        previous = r.previousIOError;
    }
    return previous ? previous(display) : 0;
}

// Replaces Xlib's default exit for our displays: the connection is dead, the process is not.
void onIOErrorExit(Display* display, void* data) {
    (void)display;
    static_cast<XErrorState*>(data)->broken.store(true, std::memory_order_relaxed);
}

} // namespace

void registerDisplay(Display* display, XErrorState* state) {
    if (display == nullptr || state == nullptr) return;
    Registry& r = registry();
    {
        const std::lock_guard lock(r.mutex);
        if (r.displays.empty()) {
            r.previousError = XSetErrorHandler(onError);
            r.previousIOError = XSetIOErrorHandler(onIOError);
        }
        r.displays.emplace_back(display, state);
    }
    // The exit handler belongs to this one display, so it is set outside the lock and needs no
    // restoring.
    XSetIOErrorExitHandler(display, onIOErrorExit, state);
}

void unregisterDisplay(Display* display) {
    Registry& r = registry();
    const std::lock_guard lock(r.mutex);
    const auto it = std::find_if(r.displays.begin(), r.displays.end(),
                                 [display](const auto& entry) { return entry.first == display; });
    if (it == r.displays.end()) return;
    r.displays.erase(it);
    if (!r.displays.empty()) return;
    // Put the previous handlers back, unless someone installed theirs over ours meanwhile.
    const XErrorHandler current = XSetErrorHandler(r.previousError);
    if (current != onError) XSetErrorHandler(current);
    const XIOErrorHandler currentIO = XSetIOErrorHandler(r.previousIOError);
    if (currentIO != onIOError) XSetIOErrorHandler(currentIO);
}

} // namespace plugincore
