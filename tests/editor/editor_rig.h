#pragma once

// The instrument's editor opened through the built module the way a DAW opens it: the test host
// creates it with the gui extension, embeds it into an X window of its own, shows it and ticks
// it (on_timer of the host's timer, or the editor's own clock thread when the host has no timer
// support). Pointer and keys are injected with XTEST like a user's; what they did comes back
// through the params extension (get_value) and as the gestures the host receives on its output
// events at a flush.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/xtest_input.h"
#include "host/host_window.h"
#include "host/test_host.h"

namespace editor_test {

// The threads of this process named as the editor's clock thread.
int clockThreads();

struct Gesture {
    enum Kind { Begin, Value, End } kind;
    clap_id id;
    double value; // Value only
    bool operator==(const Gesture&) const = default;
};

// The gestures and values among a flush's or a block's output events, in order.
std::vector<Gesture> gesturesIn(const mbtest::OutputEvents& out);

struct RigOptions {
    bool timerSupport = true; // the host offers timer support (else the clock thread runs)
    double scale = 1.0;
    bool open = true; // create, embed and show at construction
};

class EditorRig {
public:
    explicit EditorRig(RigOptions options = {});
    ~EditorRig();
    EditorRig(const EditorRig&) = delete;
    EditorRig& operator=(const EditorRig&) = delete;

    // create, set_scale, get_size, the parent sized to it, set_parent and show; false when one
    // of them fails.
    bool open();

    // Lets every injected event reach the editor and the editor act on it: with the host timer,
    // a few timer ticks; with the clock thread, a few of its periods.
    void settle();
    // The registered timers fire once.
    void fireTimers();
    // What the editor asks of the X server travels on its own connection, which the host's
    // cannot wait for: polls done (ticking meanwhile) for up to about two seconds.
    bool waitUntil(const std::function<bool()>& done);

    // Pointer and keys (input.moveTo and the rest) in design units of the editor, and these
    // that let the editor act on them.
    void click(double x, double y, int button = 1);
    void type(const std::string& text);

    struct Point {
        double x;
        double y;
    };
    // Where a parameter's knob, value box and menu box lie in the current view.
    Point knobOf(clap_id param) const;
    Point valueBoxOf(clap_id param) const;
    Point menuBoxOf(clap_id param) const;
    Point advancedButton() const;
    Point resetButton() const;
    static Point versionText();

    // What the host has: a flush's output events as gestures, a value through get_value, and a
    // value set by the host's automation (a flush with a param value event).
    std::vector<Gesture> flushGestures();
    double value(clap_id id) const { return inst->paramValue(id); }
    void hostSets(clap_id id, double value);

    // The plug-in's window inside the host's, 0 before set_parent.
    unsigned long editorWindow() const { return parent.child(); }
    mbtest::HostWindow::Geometry editorGeometry() const { return parent.geometry(editorWindow()); }
    bool advancedView() const;

    RigOptions options;
    mbtest::Module module;
    mbtest::Host host;
    std::unique_ptr<mbtest::Instance> inst;
    mbtest::HostWindow parent{1440, 1037};
    gui_test::XTestInput input{parent.display(), options.scale};
};

} // namespace editor_test
