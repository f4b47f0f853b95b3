// Dragging a file out of the editor into another application: the source side of the X11
// drag-and-drop protocol (XDND, versions 3 to 5), offering the file as text/uri-list and
// text/plain.
//
// The drag is a state machine, not a loop: the editor's tick may run on the host's main thread,
// and a host whose own window is the drop target answers only when that thread comes back to it.
// The window starts the drag on a button press, hands every event of its connection to
// handleEvent first while the drag is active, and calls tick from its timer. No call waits for
// another program; each does at most a few round trips to the X server.
#pragma once

#include <chrono>
#include <string>

// Xlib's own types, declared the way <X11/Xlib.h> declares them, so that users of this header
// need not pull Xlib's macros in.
typedef struct _XDisplay Display;
typedef union _XEvent XEvent;

namespace plugincore {

// "file://" + path + "\r\n" with every byte of the path percent-encoded ('%' and two upper-case
// hexadecimal digits) except ASCII letters, digits, '-', '.', '_', '~' and '/'. Only an absolute
// path names a file unambiguously: for any other (also for an empty one) the result is "".
std::string fileUriList(const std::string& path);

class DragOut {
public:
    using Clock = std::chrono::steady_clock;

    // How long a drag may last before the button is released, and how long the target has after
    // the drop to fetch the data and say it has finished.
    static constexpr Clock::duration kOverallTimeout = std::chrono::seconds(120);
    static constexpr Clock::duration kFinishTimeout = std::chrono::seconds(3);

    enum class Phase {
        Idle,      // never started, or the start failed
        Dragging,  // the pointer is grabbed and tracked
        Finishing, // the drop was sent; the target fetches the data
        Done,
    };

    enum class End {
        Ongoing,        // not ended: idle or running
        Failed,         // start refused: arguments, selection or pointer grab
        NoDrop,         // released over no target or over one that did not accept
        Finished,       // the target sent XdndFinished
        FinishTimedOut, // the target took the drop but did not finish in time
        TimedOut,       // the button was not released in time
        Cancelled,      // cancel(), Escape or the destructor
    };

    DragOut() = default;
    ~DragOut();
    DragOut(const DragOut&) = delete;
    DragOut& operator=(const DragOut&) = delete;

    // Starts dragging path (an absolute path of an existing file) from window (an X window id,
    // the selection owner and pointer-grab window) on display. Call it while the button that
    // starts the drag is held. False, with nothing grabbed or owned, when the arguments are
    // unusable or the selection or the pointer cannot be had; false without any change while a
    // drag is active. While a drag runs, Xlib's process-wide error handler ignores the errors of
    // this display only and passes every other connection's on to the handler before it.
    bool start(Display* display, unsigned long window, const std::string& path,
               Clock::time_point now);

    // Offers one event of the drag's connection; the window offers every event it takes off the
    // queue while active(). True when the drag used it (pointer motion and buttons while
    // dragging, XDND messages to the source window, requests for the dragged data); the window
    // must then not act on it; Escape while dragging cancels the drag. Other events (exposure,
    // configuration, other keys, and the pointer once the button is up) return false. Offering
    // events when not active is harmless and refuses requests for the data that arrive after the
    // end, so a late target is not left waiting.
    bool handleEvent(const XEvent& event, Clock::time_point now);

    // Applies the deadlines; call it from the window's timer while active().
    void tick(Clock::time_point now);

    // Ends a running drag at once: leaves the target, releases the pointer and the selection.
    // The window calls it (or destroys the object) before it closes its display connection.
    void cancel();

    bool active() const { return phase_ == Phase::Dragging || phase_ == Phase::Finishing; }
    Phase phase() const { return phase_; }
    End end() const { return end_; }
    // While dragging: the window under the pointer takes drops and would take this one now
    // (for feedback such as the cursor).
    bool targetAccepts() const {
        return phase_ == Phase::Dragging && target_ != 0 && targetAccepts_;
    }
    // True when a target took the drop: XdndFinished said so (version 5), or it accepted at the
    // release and then finished or let the finish time run out.
    bool accepted() const { return result_; }

private:
    struct Atoms {
        unsigned long aware, selection, typeList, targets;
        unsigned long enter, position, status, drop, leave, finished, actionCopy;
        unsigned long uriList, textPlain;
    };

    bool motionQueued() const;
    void onMotion();
    void releaseGrabs();
    void onRelease(Clock::time_point now);
    void onClientMessage(const XEvent& event);
    void onSelectionRequest(const XEvent& event, bool serve);
    unsigned long awareWindowUnderPointer(int& rootX, int& rootY, int& version);
    void enter(unsigned long target, int version);
    void leaveTarget();
    void send(unsigned long to, unsigned long type, long l1, long l2, long l3, long l4);
    void finish(End end, bool result);

    Display* display_ = nullptr;
    unsigned long window_ = 0;
    unsigned long root_ = 0;
    unsigned long cursor_ = 0;
    Atoms atoms_{};
    std::string uri_;
    Phase phase_ = Phase::Idle;
    End end_ = End::Ongoing;
    bool result_ = false;

    unsigned long target_ = 0; // the window currently entered, 0 for none
    int version_ = 5;          // the protocol version spoken with target_
    bool targetAccepts_ = false;
    bool keyboardGrabbed_ = false;
    bool droppedAccepted_ = false;
    Clock::time_point deadline_{};
};

} // namespace plugincore
