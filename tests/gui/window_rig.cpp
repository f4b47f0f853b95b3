/*
 * Builds the editor window the way a host holds it and drives it for the tests. Each constructor
 * makes a spec, gets a Gui from createGui or createWindow, and hands it to embedAndShow. That sets
 * the scale, opens a second connection, maps a parent of the window's size there, embeds the
 * editor and settles. Input methods inject XTEST events on that host connection. settle then syncs
 * both connections around one tick. The point helpers rebuild the layout for the advanced panel's
 * current state.
 */
#include "gui/window_rig.h"

// GoogleTest before Xlib: Xlib's macros (None, Bool) would break its templates.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <stdexcept>

#include "gui/core/controls/panels_view.h"
#include "gui/core/window/layout.h"
#include "gui/instrument_window.h"
#include "gui/xtest_input.h"
#include "params/param_table.h"

namespace gui_test {

// Binds delegate to the rig's own FakeDelegate; ownDelegate_ is declared before delegate, so it
// exists before anything uses it.
WindowRig::WindowRig(double scale) : WindowRig(ownDelegate_, scale) {}

WindowRig::WindowRig(FakeDelegate& external, double scale) : delegate(external) {
    spec_ = mirzobaltek::windowSpecFor(&patterns, &host);
    embedAndShow(mirzobaltek::createGui(delegate, patterns, host), scale);
}

// The bank is made after delegate is bound, because BankPatterns takes it; spec and editor then
// use the bank instead of the empty patterns.
WindowRig::WindowRig(WithBank, double scale) : delegate(ownDelegate_) {
    bank = std::make_unique<BankPatterns>(delegate);
    spec_ = mirzobaltek::windowSpecFor(bank.get(), &host);
    embedAndShow(mirzobaltek::createGui(delegate, *bank, host), scale);
}

// adjust edits the spec before the window exists, so it can drop or swap parts such as the
// ornament; this window is always made at scale 1.
WindowRig::WindowRig(const std::function<void(plugincore::WindowSpec&, WindowRig&)>& adjust)
    : delegate(ownDelegate_) {
    spec_ = mirzobaltek::windowSpecFor(&patterns, &host);
    adjust(spec_, *this);
    embedAndShow(plugincore::createWindow(delegate, spec_), 1.0);
}

void WindowRig::embedAndShow(plugincore::Gui* gui, double scale) {
    // A Gui that is not a PluginWindow leaves window_ empty and fails the test at the next line.
    window_.reset(dynamic_cast<plugincore::PluginWindow*>(gui));
    if (!window_) throw std::runtime_error("the window could not be made");
    scale_ = scale;
    if (!window_->setScale(scale)) throw std::runtime_error("scale refused");
    // The parent is made from the size the window reports after its scale is set.
    unsigned w = 0, h = 0;
    window_->size(&w, &h);

    // The host side uses its own connection, apart from the window's xDisplay, as a real host
    // would.
    display_ = openDisplay();
    if (display_ == nullptr) throw std::runtime_error("no display for the host side");
    const int screen = DefaultScreen(display_);
    parent_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 0, 0, w, h, 0,
                                  BlackPixel(display_, screen), BlackPixel(display_, screen));
    XMapWindow(display_, parent_);
    // The parent must exist on the server before the window, on its other connection, is embedded
    // into it.
    XSync(display_, False);
    if (!window_->embed(parent_)) throw std::runtime_error("embedding failed");
    window_->show();
    // Park the pointer outside the window so no hover mark depends on where it was.
    XTestInput(display_, scale_).park();
    settle();
    settle();
}

WindowRig::~WindowRig() {
    // The window goes first, while the parent it is embedded in still exists; then the parent and
    // the host connection.
    window_.reset();
    if (display_ != nullptr) {
        if (parent_ != 0) XDestroyWindow(display_, parent_);
        XCloseDisplay(display_);
    }
}

void WindowRig::settle() {
    // Syncing the test's connection first means the server holds every injected event before the
    // window's connection is synced.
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
    XTestInput(display_, scale_).moveTo(x, y);
}

void WindowRig::press(int button) {
    XTestInput(display_, scale_).press(button);
}

void WindowRig::release(int button) {
    XTestInput(display_, scale_).release(button);
}

void WindowRig::click(double x, double y, int button) {
    moveTo(x, y);
    press(button);
    release(button);
    settle();
}

void WindowRig::holdShift(bool down) {
    XTestInput(display_, scale_).holdShift(down);
}

void WindowRig::holdControl(bool down) {
    XTestInput(display_, scale_).holdControl(down);
}

void WindowRig::key(unsigned long keysym) {
    XTestInput(display_, scale_).key(keysym);
}

void WindowRig::type(const std::string& text) {
    XTestInput(display_, scale_).typeKeys(text);
    settle();
}

namespace {

// An unknown parameter adds a test failure and yields an empty Rect instead of indexing past
// cellRects.
plugincore::Rect cellRect(const plugincore::WindowSpec& spec, bool advanced, std::uint32_t param) {
    const plugincore::Layout layout = plugincore::buildLayout(spec, advanced);
    const int i = layout.cellIndexOf(param);
    EXPECT_GE(i, 0) << "no cell for parameter " << param;
    return i < 0 ? plugincore::Rect{} : layout.cellRects[static_cast<std::size_t>(i)];
}

} // namespace

WindowRig::Point WindowRig::knobOf(std::uint32_t param) const {
    const plugincore::Rect c = cellRect(spec_, window_->isAdvancedOpen(), param);
    // The knob is centred across the cell, 46 design units below its top.
    return {c.x + c.w / 2.0, c.y + 46.0};
}

WindowRig::Point WindowRig::valueBoxOf(std::uint32_t param) const {
    const plugincore::Rect box =
        plugincore::valueBox(cellRect(spec_, window_->isAdvancedOpen(), param));
    return {box.x + box.w / 2.0, box.y + box.h / 2.0};
}

WindowRig::Point WindowRig::menuBoxOf(std::uint32_t param) const {
    const plugincore::Rect c = cellRect(spec_, window_->isAdvancedOpen(), param);
    // The menu box starts 34 units down in cells at least 95 tall and 17 in shorter ones; its
    // centre is 11 further. For example, a 100-tall cell at y 200 gives y 245.
    return {c.x + c.w / 2.0, c.y + (c.h >= 95.0 ? 34.0 : 17.0) + 11.0};
}

bool WindowRig::mapped() const {
    // Syncing the window's connection makes its map or unmap requests reach the server before the
    // query on the host connection.
    XSync(window_->xDisplay(), False);
    XWindowAttributes a{};
    // A failed query counts as unmapped; IsUnviewable, mapped under an unmapped ancestor, counts
    // as mapped.
    if (!XGetWindowAttributes(display_, window_->xWindow(), &a)) return false;
    return a.map_state != IsUnmapped;
}

} // namespace gui_test
