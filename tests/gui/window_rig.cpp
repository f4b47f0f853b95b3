#include "gui/window_rig.h"

// GoogleTest before Xlib: Xlib's macros (None, Bool) would break its templates.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "gui/core/layout.h"
#include "gui/core/panels_view.h"
#include "gui/gui.h"
#include "params/params.h"

namespace gui_test {

Display* openDisplay() {
    // A loaded server refuses a connection now and then; the window retries too.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (Display* d = XOpenDisplay(nullptr)) return d;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return nullptr;
}

bool haveDisplay() {
    Display* d = openDisplay();
    if (d == nullptr) return false;
    int event = 0, error = 0, major = 0, minor = 0;
    const bool xtest = XTestQueryExtension(d, &event, &error, &major, &minor);
    XCloseDisplay(d);
    return xtest;
}

WindowRig::WindowRig(double scale) : WindowRig(ownDelegate_, scale) {}

WindowRig::WindowRig(FakeDelegate& external, double scale) : delegate(external) {
    spec_ = mirzobaltek::windowSpecFor(&patterns, &host);
    embedAndShow(mirzobaltek::createGui(delegate, patterns, host), scale);
}

WindowRig::WindowRig(const std::function<void(plugincore::WindowSpec&, WindowRig&)>& adjust)
    : delegate(ownDelegate_) {
    spec_ = mirzobaltek::windowSpecFor(&patterns, &host);
    adjust(spec_, *this);
    embedAndShow(plugincore::createWindow(delegate, spec_), 1.0);
}

void WindowRig::embedAndShow(plugincore::Gui* gui, double scale) {
    window_.reset(dynamic_cast<plugincore::PluginWindow*>(gui));
    if (!window_) throw std::runtime_error("the window could not be made");
    scale_ = scale;
    if (!window_->setScale(scale)) throw std::runtime_error("scale refused");
    unsigned w = 0, h = 0;
    window_->size(&w, &h);

    display_ = openDisplay();
    if (display_ == nullptr) throw std::runtime_error("no display for the host side");
    const int screen = DefaultScreen(display_);
    parent_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, w, h, 0,
                                  BlackPixel(display_, screen), BlackPixel(display_, screen));
    XMapWindow(display_, parent_);
    XSync(display_, False);
    if (!window_->embed(parent_)) throw std::runtime_error("embedding failed");
    window_->show();
    // Park the pointer outside the window so no hover mark depends on where it was.
    XTestFakeMotionEvent(display_, screen, DisplayWidth(display_, screen) - 1,
                         DisplayHeight(display_, screen) - 1, CurrentTime);
    settle();
    settle();
}

WindowRig::~WindowRig() {
    window_.reset();
    if (display_ != nullptr) {
        if (parent_ != 0) XDestroyWindow(display_, parent_);
        XCloseDisplay(display_);
    }
}

void WindowRig::settle() {
    XSync(display_, False);
    // A round trip on the window's own connection brings every event the server made before
    // it into that connection's queue, so the tick sees all of them.
    XSync(window_->xDisplay(), False);
    window_->tick();
    // And the server has done what the tick asked before the test looks through its own
    // connection (the two connections' requests are not ordered otherwise).
    XSync(window_->xDisplay(), False);
}

void WindowRig::moveTo(double x, double y) {
    XTestFakeMotionEvent(display_, DefaultScreen(display_), static_cast<int>(x * scale_ + 0.5),
                         static_cast<int>(y * scale_ + 0.5), CurrentTime);
}

void WindowRig::press(int button) {
    XTestFakeButtonEvent(display_, static_cast<unsigned>(button), True, CurrentTime);
}

void WindowRig::release(int button) {
    XTestFakeButtonEvent(display_, static_cast<unsigned>(button), False, CurrentTime);
}

void WindowRig::click(double x, double y, int button) {
    moveTo(x, y);
    press(button);
    release(button);
    settle();
}

void WindowRig::holdShift(bool down) {
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XK_Shift_L), down, CurrentTime);
}

void WindowRig::key(unsigned long keysym) {
    const KeyCode code = XKeysymToKeycode(display_, keysym);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
}

void WindowRig::type(const std::string& text) {
    for (const char c : text) {
        unsigned long keysym = static_cast<unsigned char>(c);
        if (c == '.') keysym = XK_period;
        if (c == '-') keysym = XK_minus;
        if (c == ' ') keysym = XK_space;
        // A capital is its small letter's key with Shift held, as on a keyboard.
        const bool capital = c >= 'A' && c <= 'Z';
        if (capital) holdShift(true);
        key(capital ? keysym - 'A' + 'a' : keysym);
        if (capital) holdShift(false);
    }
    settle();
}

namespace {

plugincore::Rect cellRect(const plugincore::WindowSpec& spec, bool advanced, std::uint32_t param) {
    const plugincore::Layout layout = plugincore::buildLayout(spec, advanced);
    const int i = layout.cellIndexOf(param);
    EXPECT_GE(i, 0) << "no cell for parameter " << param;
    return i < 0 ? plugincore::Rect{} : layout.cellRects[static_cast<std::size_t>(i)];
}

} // namespace

WindowRig::Point WindowRig::knobOf(std::uint32_t param) const {
    const plugincore::Rect c = cellRect(spec_, window_->isAdvancedOpen(), param);
    return {c.x + c.w / 2.0, c.y + 46.0};
}

WindowRig::Point WindowRig::valueBoxOf(std::uint32_t param) const {
    const plugincore::Rect box =
        plugincore::valueBox(cellRect(spec_, window_->isAdvancedOpen(), param));
    return {box.x + box.w / 2.0, box.y + box.h / 2.0};
}

WindowRig::Point WindowRig::menuBoxOf(std::uint32_t param) const {
    const plugincore::Rect c = cellRect(spec_, window_->isAdvancedOpen(), param);
    return {c.x + c.w / 2.0, c.y + (c.h >= 95.0 ? 34.0 : 17.0) + 11.0};
}

bool WindowRig::mapped() const {
    XSync(window_->xDisplay(), False);
    XWindowAttributes a{};
    if (!XGetWindowAttributes(display_, window_->xWindow(), &a)) return false;
    return a.map_state != IsUnmapped;
}

} // namespace gui_test
