/*
 * Finds and inspects an editor's X11 window over the probe's own display connection. A caller
 * snapshots children() of a parent before and after the editor opens, and newWindow() picks the
 * new window from the two lists. size() and mapped() then query that window. Every query returns
 * 0, empty or false without a connection or when the window is gone.
 */
#include "lv2/x11_probe.h"

#include <X11/Xlib.h>

#include <algorithm>

namespace mirzobaltek {

// XOpenDisplay(nullptr) connects to the display named by the DISPLAY environment variable;
// display_ stays null when that fails, and every later call sees it.
X11Probe::X11Probe() : display_(XOpenDisplay(nullptr)) {
    if (display_ != nullptr) plugincore::registerDisplay(display_, &errors_);
}

X11Probe::~X11Probe() {
    if (display_ == nullptr) return;
    XCloseDisplay(display_);
    plugincore::unregisterDisplay(display_);
}

unsigned long X11Probe::root() const {
    return display_ ? RootWindow(display_, DefaultScreen(display_)) : 0;
}

std::vector<unsigned long> X11Probe::children(unsigned long window) const {
    std::vector<unsigned long> result;
    if (display_ == nullptr || window == 0) return result;
    Window rootReturn = 0, parentReturn = 0;
    Window* list = nullptr;
    unsigned count = 0;
    if (XQueryTree(display_, window, &rootReturn, &parentReturn, &list, &count) != 0 && list) {
        result.assign(list, list + count);
    }
    // The child list belongs to Xlib and is released with XFree once its ids are copied.
    if (list != nullptr) XFree(list);
    return result;
}

unsigned long X11Probe::newWindow(const std::vector<unsigned long>& before,
                                  const std::vector<unsigned long>& after, std::uint32_t width,
                                  std::uint32_t height) const {
    unsigned long newest = 0;
    // Walking from the end visits the topmost windows first, because XQueryTree lists children
    // bottom to top. With before {A} and after {A,B,C}, a C of the wanted size is returned; else B
    // if B matches; else C.
    for (auto it = after.rbegin(); it != after.rend(); ++it) {
        if (std::find(before.begin(), before.end(), *it) != before.end()) continue;
        std::uint32_t w = 0, h = 0;
        if (size(*it, w, h) && w == width && h == height) return *it;
        if (newest == 0) newest = *it;
    }
    return newest;
}

bool X11Probe::size(unsigned long window, std::uint32_t& width, std::uint32_t& height) const {
    if (display_ == nullptr || window == 0) return false;
    XWindowAttributes a{};
    const bool ok = XGetWindowAttributes(display_, window, &a) != 0;
    if (!ok) return false;
    width = static_cast<std::uint32_t>(a.width);
    height = static_cast<std::uint32_t>(a.height);
    return true;
}

bool X11Probe::mapped(unsigned long window) const {
    if (display_ == nullptr || window == 0) return false;
    XWindowAttributes a{};
    const bool ok = XGetWindowAttributes(display_, window, &a) != 0;
    // IsUnviewable, a window mapped under an unmapped ancestor, counts as mapped here.
    return ok && a.map_state != IsUnmapped;
}

} // namespace mirzobaltek
