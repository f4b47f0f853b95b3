/*
 * Opens a private X connection, creates and maps a black top-level window on it, and answers
 * questions about that window and others on the display: their child windows, size, map state and
 * pixels. The constructor retries the connection, and every query answers empty or zero when the
 * display or the window is missing. geometry() and pixels() follow the same order: a sync, then an
 * error handler that drops errors, the request, a second sync, and then the previous handler is
 * restored. resize() and the constructor sync before returning, so the server has acted before a
 * test looks.
 */
#include "host/host_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <thread>

namespace mbtest {

namespace {

Display* openDisplay() {
    // A loaded server refuses a connection now and then.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (Display* d = XOpenDisplay(nullptr)) return d;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return nullptr;
}

// Queries about a window that may be gone answer "nothing" instead of ending the test.
int ignoreErrors(Display*, XErrorEvent*) {
    // Returning 0 drops the X error, and the failed request then reports failure to its caller:
    // XGetWindowAttributes returns 0 and XGetImage returns null.
    return 0;
}

} // namespace

HostWindow::HostWindow(unsigned width, unsigned height) {
    display_ = openDisplay();
    // window_ stays 0, so ok() is false and the destructor and every query take their early exits.
    if (display_ == nullptr) return;
    const int screen = DefaultScreen(display_);
    window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, width, height, 0,
                                  BlackPixel(display_, screen), BlackPixel(display_, screen));
    XMapWindow(display_, window_);
    XSync(display_, False);
}

HostWindow::~HostWindow() {
    if (display_ == nullptr) return;
    if (window_ != 0) XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
}

void HostWindow::sync() const {
    if (display_ != nullptr) XSync(display_, False);
}

void HostWindow::resize(unsigned width, unsigned height) {
    if (!ok()) return;
    XResizeWindow(display_, window_, width, height);
    XSync(display_, False);
}

std::vector<unsigned long> HostWindow::children() const {
    std::vector<unsigned long> out;
    if (!ok()) return out;
    Window root = 0, parent = 0;
    Window* kids = nullptr;
    unsigned count = 0;
    // XQueryTree hands back a list that Xlib allocated; the ids are copied out before it is freed
    // with XFree.
    if (XQueryTree(display_, window_, &root, &parent, &kids, &count)) {
        out.assign(kids, kids + count);
        if (kids) XFree(kids);
    }
    return out;
}

unsigned long HostWindow::child() const {
    const std::vector<unsigned long> kids = children();
    // For example, one child {42} gives 42, while none or {42, 43} gives 0.
    return kids.size() == 1 ? kids[0] : 0;
}

std::size_t HostWindow::topLevelCount() const {
    if (display_ == nullptr) return 0;
    Window root = 0, parent = 0;
    Window* kids = nullptr;
    unsigned count = 0;
    // Counts only the direct children of the root window, so windows of any client on the display
    // count.
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &kids, &count)) return 0;
    if (kids) XFree(kids);
    return count;
}

HostWindow::Geometry HostWindow::geometry(unsigned long window) const {
    Geometry g;
    if (display_ == nullptr || window == 0) return g;
    // This first sync makes errors from earlier requests arrive under the previous handler, so
    // they are not silently dropped.
    XSync(display_, False);
    auto* previous = XSetErrorHandler(ignoreErrors);
    XWindowAttributes a{};
    if (XGetWindowAttributes(display_, window, &a)) {
        g.width = a.width;
        g.height = a.height;
        // Both IsUnviewable and IsViewable count as mapped; only IsUnmapped counts as not mapped.
        g.mapped = a.map_state != IsUnmapped;
    }
    // The second sync makes any error from the query arrive while ignoreErrors is still installed.
    XSync(display_, False);
    XSetErrorHandler(previous);
    return g;
}

std::vector<std::uint32_t> HostWindow::pixels(unsigned long window, int x, int y, int width,
                                              int height) const {
    std::vector<std::uint32_t> out;
    if (display_ == nullptr || window == 0 || width <= 0 || height <= 0) return out;
    XSync(display_, False);
    auto* previous = XSetErrorHandler(ignoreErrors);
    XImage* image = XGetImage(display_, window, x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    XSync(display_, False);
    XSetErrorHandler(previous);
    if (image == nullptr) return out;
    out.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            out.push_back(static_cast<std::uint32_t>(XGetPixel(image, col, row)) & 0xFFFFFFu);
    XDestroyImage(image);
    return out;
}

} // namespace mbtest
