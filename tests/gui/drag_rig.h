#pragma once

// A desk for the drag-out tests on a real X server: the source window the drag starts from
// (pressed and moved with XTEST, its events handed to the drag as the editor window does), and
// small drop targets written here, each an X client of its own that answers the XDND messages.
//
// Everything runs on the test's one thread: the targets answer only between the drag's calls.
// A drag call that waited for a target would therefore never return, so every test that
// finishes proves that no call waits for another program.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// GoogleTest before Xlib: Xlib's macros (None, Bool) break GoogleTest's own names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include "gui/core/desktop/dragfile.h"

namespace drag_test {

using plugincore::DragOut;
using Clock = DragOut::Clock;

// The drag's clock in these tests: it moves only when a test moves it.
inline const Clock::time_point kT0 = Clock::time_point(std::chrono::hours(1));

// Skips (MB_NO_X set) or fails the test when no X server with XTEST can be reached. Holds a
// connection of its own for the whole test: an X server whose last client leaves resets and
// refuses connections meanwhile, which would fail the next test's clients at random.
class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    Display* keeper_ = nullptr;
};

// The window a drag starts from, at the top-left corner of the screen.
class Source {
public:
    Source();
    ~Source();
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    Display* display() const { return display_; }
    Window window() const { return window_; }

    // The pointer to the middle of the window and button 1 down, as a user starting a drag;
    // the press itself is taken off the queue.
    void press();
    void button(unsigned int button, bool down);
    void release() { button(1, false); }
    void moveTo(int x, int y);
    // One stroke of the key with this key symbol.
    void key(unsigned long keysym);

    // Hands every queued event to drag first and then ticks it, as the editor window's tick
    // does. Pointer events the drag leaves to the window are counted.
    void pump(DragOut& drag, Clock::time_point now);
    int pointerEventsLeftToWindow() const { return leftToWindow_; }

private:
    Display* display_ = nullptr;
    Window window_ = 0;
    unsigned int held_ = 0; // buttons held through XTEST, bit per button
    int leftToWindow_ = 0;
};

// What a drop target written here does.
struct TargetSetup {
    int version = 5;    // the XdndAware value; 0 leaves the window unaware of drops
    bool answer = true; // answers every XdndPosition with XdndStatus
    bool accept = true; // the status's accept bit
    std::vector<std::string> fetch{"text/uri-list"}; // types requested after the drop, in order
    std::optional<bool> finish = true; // XdndFinished's success bit once fetched; none: never
};

struct Message {
    std::string name;
    std::array<long, 5> l{};
};

struct Fetched {
    std::string type;
    bool refused = true;                // the answer named no property
    std::string propertyType;           // the type the data was stored with
    std::string bytes;                  // format 8 data
    std::vector<std::string> atomNames; // format 32 data of type ATOM
};

class Target {
public:
    Target(const TargetSetup& setup, int x, int y);
    ~Target();
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    Display* display() const { return display_; }
    Window window() const { return window_; }
    int centerX() const { return x_ + 50; }
    int centerY() const { return y_ + 50; }

    void sync() { XSync(display_, False); }
    // Answers everything queued for this client.
    void pump();

    const std::vector<Message>& messages() const { return messages_; }
    std::vector<std::string> names() const;
    const std::vector<Fetched>& fetched() const { return fetched_; }

    // A status sent on the test's word, as a target that answers late would.
    void sendStatus(Window source, bool accept);
    // Asks the drag source for the data now.
    void request(const std::string& type);

private:
    void onMessage(const XClientMessageEvent& message);
    void onSelectionNotify(const XSelectionEvent& notify);
    void requestNextOrFinish();
    // l[0] is this window; rest are l[1] to l[4].
    void sendToSource(const char* type, const std::array<long, 4>& rest);

    TargetSetup setup_;
    Display* display_ = nullptr;
    Window window_ = 0;
    int x_ = 0;
    int y_ = 0;
    Window source_ = 0;
    size_t nextFetch_ = 0;
    std::vector<Message> messages_;
    std::vector<Fetched> fetched_;
};

// A source and its targets, placed side by side to the right of the source.
class Scene {
public:
    Source source;

    Target& addTarget(const TargetSetup& setup);
    // Rounds of: every client's requests reach the server, the source's events go to the drag,
    // every target answers. Each round carries one message each way.
    void settle(DragOut& drag, Clock::time_point now = kT0);
    // Starts a drag of path from the source, its button held.
    bool startDrag(DragOut& drag, const std::string& path);
    // The pointer onto the middle of target, or the button up, and settled.
    void moveOnto(DragOut& drag, const Target& target);
    void release(DragOut& drag);

private:
    std::vector<std::unique_ptr<Target>> targets_;
};

// Whether the pointer and the keyboard can be grabbed now by a client (so nobody else holds
// them).
bool pointerFree(Display* display, Window window);
// The window owning XdndSelection, seen from display.
Window dragSelectionOwner(Display* display);
Atom atom(Display* display, const char* name);

} // namespace drag_test
