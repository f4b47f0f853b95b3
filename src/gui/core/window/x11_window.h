#pragma once

// The editor's X11 window: its own display connection, the window itself, embedding, the
// keyboard grab and a bounded event pump that turns X events into WindowEvents. Nothing here
// draws; the cairo surfaces live in cairo_surfaces.h.
//
// Not thread-safe on its own: the editor window calls it under its lock.

#include <cstdint>

#include "gui/core/window/x11_errors.h"

typedef union _XEvent XEvent;

namespace plugincore {

struct WindowEvent {
    enum class Type {
        Exposed,
        Press,
        Release,
        Motion,
        Leave,
        Key,
        Close,     // the window manager asked to close the window
        Map,       // the window was mapped
        Unmap,     // the window was unmapped (a held grab is gone with it)
        FocusLost, // the keyboard focus left while we held it, not through a grab
    };
    Type type = Type::Exposed;
    double x = 0.0; // window pixels
    double y = 0.0;
    int button = 0;
    unsigned long time = 0; // X server milliseconds
    bool shift = false;
    bool control = false; // Key only
    unsigned long keysym = 0;
    char text[32] = {};          // what the key types, NUL-terminated
    bool pointerGrabbed = false; // Leave only: the pointer left because a grab moved it
};

class X11EventSink {
public:
    virtual ~X11EventSink() = default;
    // Sees every event first; true when it used it (a drag-and-drop in flight, for example).
    virtual bool rawEvent(const XEvent& event) {
        (void)event;
        return false;
    }
    virtual void event(const WindowEvent& event) = 0;
};

class X11Window {
public:
    X11Window() = default;
    ~X11Window();
    X11Window(const X11Window&) = delete;
    X11Window& operator=(const X11Window&) = delete;

    // Opens a display connection and an unmapped top-level window of the given pixel size. True
    // when the window exists afterwards; on any failure nothing is left open.
    bool open(unsigned width, unsigned height);
    // Ungrabs, destroys the window and closes the connection.
    void close();

    // The connection works and the window exists.
    bool alive() const;
    // The connection failed since it was opened (the server went away).
    bool broken() const { return errors_.broken.load(std::memory_order_relaxed); }

    // Makes the window a child of parent at 0,0; false when that failed (a stale parent).
    bool embed(unsigned long parent);
    bool setTransientFor(unsigned long window);
    void setTitle(const char* title);
    void map();
    void unmap();
    void resize(unsigned width, unsigned height);

    // Takes the keyboard focus and grabs the keyboard, remembering who had the focus. True when
    // the grab succeeded; the focus is kept even when it did not, so typing may still arrive.
    bool grabKeyboard();
    // Ungrabs and, when restoreFocus is set and the focus is still ours, hands it back.
    void releaseKeyboard(bool restoreFocus);
    bool keyboardGrabbed() const { return grabbed_; }

    // Handles at most maxEvents events that have already arrived, without waiting for more.
    int pump(int maxEvents, X11EventSink& sink);
    // Sends what is buffered; no round trip.
    void flush();
    // A round trip; true when no request failed since errorMark was taken.
    bool syncClean(unsigned errorMark);
    unsigned errorMark() const { return errors_.errors.load(std::memory_order_relaxed); }

    Display* display() const { return display_; }
    unsigned long window() const { return window_; }
    void* visual() const { return visual_; }

private:
    void translate(const XEvent& xe, X11EventSink& sink);

    Display* display_ = nullptr;
    unsigned long window_ = 0;
    void* visual_ = nullptr;
    unsigned long deleteAtom_ = 0;
    XErrorState errors_;

    bool grabbed_ = false;
    bool focusTaken_ = false;
    unsigned long focusSerial_ = 0; // focus events from before we took it are old news
    unsigned long previousFocus_ = 0;
    int previousRevert_ = 0;
};

} // namespace plugincore
