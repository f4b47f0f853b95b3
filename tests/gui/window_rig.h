#pragma once

// The editor window as a host holds it in the tests: embedded into a parent window made on a
// connection of the test's own, through which pointer and key input is injected with XTEST like
// a user's.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "gui/bank_fake.h"
#include "gui/core/window/plugin_window.h"
#include "gui/core/window/window_spec.h"
#include "gui/gui_fakes.h"
#include "gui/xtest_input.h"

namespace gui_test {

// A window embedded into a parent made the way a host makes one, mapped and painted once. The
// constructor throws when any of that fails, which fails the test.
class WindowRig {
public:
    // The instrument's editor as createGui makes it, at the given scale.
    explicit WindowRig(double scale = 1.0);
    // The same over a real pattern bank (bank below) instead of the empty one.
    struct WithBank {};
    explicit WindowRig(WithBank, double scale = 1.0);
    // A window made through createWindow from the instrument's spec (with this rig's fakes
    // plugged in) as adjust leaves it.
    explicit WindowRig(const std::function<void(plugincore::WindowSpec&, WindowRig&)>& adjust);
    // The instrument's editor for a stand-in plug-in of the test's own, which outlives the rig.
    explicit WindowRig(FakeDelegate& delegate, double scale = 1.0);
    ~WindowRig();
    WindowRig(const WindowRig&) = delete;
    WindowRig& operator=(const WindowRig&) = delete;

    plugincore::PluginWindow& window() { return *window_; }
    Display* display() const { return display_; }
    unsigned long parent() const { return parent_; }
    const plugincore::WindowSpec& spec() const { return spec_; }

    // Lets every injected event reach the window and runs one tick.
    void settle();

    // Pointer input in design units of the window.
    void moveTo(double x, double y);
    void press(int button);
    void release(int button);
    void click(double x, double y, int button = 1);
    void holdShift(bool down);
    void holdControl(bool down);
    // One key stroke of a key symbol.
    void key(unsigned long keysym);
    // Types printable ASCII text (capitals with Shift) and lets it reach the window.
    void type(const std::string& text);

    // The centre of a parameter's cell, its knob and its value box in design units.
    struct Point {
        double x;
        double y;
    };
    Point knobOf(std::uint32_t param) const;
    Point valueBoxOf(std::uint32_t param) const;
    Point menuBoxOf(std::uint32_t param) const;

    bool mapped() const;

private:
    FakeDelegate ownDelegate_;

public:
    FakeDelegate& delegate; // the rig's own, or the one it was given
    FakePatterns patterns;
    FakeHost host;
    std::unique_ptr<BankPatterns> bank; // WithBank only

private:
    void embedAndShow(plugincore::Gui* gui, double scale);

    plugincore::WindowSpec spec_;
    Display* display_ = nullptr;
    unsigned long parent_ = 0;
    std::unique_ptr<plugincore::PluginWindow> window_;
    double scale_ = 1.0;
};

} // namespace gui_test
