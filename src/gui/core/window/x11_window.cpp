/*
 * Wraps one Xlib connection and one top-level window, and tracks the keyboard grab and any input
 * focus it took. The display is registered for error counting, and an error mark taken before a
 * request is compared after an XSync to tell whether the request failed. pump reads pending events
 * up to a limit. Each event goes raw to the sink first, and only unused events of this window are
 * translated into WindowEvents. Keyboard grab and focus state are recorded so that a release can
 * hand the focus back and translate can ignore focus changes it caused itself.
 */
#include "gui/core/window/x11_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <thread>

namespace plugincore {

namespace {

// A busy server may refuse a connection for a moment (its listen queue full): a few tries.
constexpr int kConnectTries = 4;
constexpr auto kConnectPause = std::chrono::milliseconds(15);

Display* openConnection() {
    // With 4 tries there are at most 3 pauses of 15 ms, so a refused connection gives up after
    // about 45 ms of waiting.
    for (int attempt = 0;; ++attempt) {
        if (Display* d = XOpenDisplay(nullptr)) return d;
        if (attempt + 1 == kConnectTries) return nullptr;
        std::this_thread::sleep_for(kConnectPause);
    }
}

constexpr long kEventMask = KeyPressMask | ButtonPressMask | ButtonReleaseMask | LeaveWindowMask |
                            PointerMotionMask | ExposureMask | StructureNotifyMask |
                            FocusChangeMask;

} // namespace

X11Window::~X11Window() {
    close();
}

bool X11Window::open(unsigned width, unsigned height) {
    // A live window is reused. Otherwise close first tears down any broken or half-built
    // connection before a fresh one is made.
    if (alive()) return true;
    close();
    // Must come before the connection's first use so that Xlib locks the display for calls from
    // more than one thread.
    XInitThreads();
    display_ = openConnection();
    if (display_ == nullptr) return false;
    // errors_ is reused across opens, so both flags are cleared before the display is registered
    // and the handlers can reach them.
    errors_.errors.store(0, std::memory_order_relaxed);
    errors_.broken.store(false, std::memory_order_relaxed);
    registerDisplay(display_, &errors_);
    // The error count before window creation; syncClean later compares the count against it.
    const unsigned mark = errorMark();

    const int screen = DefaultScreen(display_);
    Visual* visual = DefaultVisual(display_, screen);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(display_, screen);
    attributes.border_pixel = 0;
    attributes.event_mask = kEventMask;
    // A zero width or height becomes 1, because X refuses zero-sized windows.
    window_ = XCreateWindow(display_, RootWindow(display_, screen), 0, 0, width ? width : 1,
                            height ? height : 1, 0, DefaultDepth(display_, screen), InputOutput,
                            visual, CWBackPixel | CWBorderPixel | CWEventMask, &attributes);
    if (window_ != 0) {
        // Registering WM_DELETE_WINDOW makes a window-manager close arrive as a ClientMessage,
        // which translate turns into a Close event.
        deleteAtom_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
        Atom protocols[] = {deleteAtom_};
        XSetWMProtocols(display_, window_, protocols, 1);
    }
    // XCreateWindow hands out an id before the server has said yes; only the sync tells.
    if (window_ == 0 || !syncClean(mark)) {
        close();
        return false;
    }
    visual_ = visual;
    return true;
}

void X11Window::close() {
    if (display_ == nullptr) return;
    // On a broken connection no requests are sent, but XCloseDisplay still frees the connection's
    // memory.
    if (!broken()) {
        if (grabbed_) XUngrabKeyboard(display_, CurrentTime);
        if (window_ != 0) XDestroyWindow(display_, window_);
    }
    XCloseDisplay(display_);
    // Only now: closing flushes, and an error it brings must still find its way here.
    unregisterDisplay(display_);
    display_ = nullptr;
    window_ = 0;
    visual_ = nullptr;
    grabbed_ = false;
    focusTaken_ = false;
}

bool X11Window::alive() const {
    return display_ != nullptr && window_ != 0 && !broken();
}

bool X11Window::embed(unsigned long parent) {
    // A zero parent is refused without sending a request. Otherwise the sync reports whether the
    // server accepted the reparent.
    if (!alive() || parent == 0) return false;
    const unsigned mark = errorMark();
    XReparentWindow(display_, window_, parent, 0, 0);
    return syncClean(mark);
}

bool X11Window::setTransientFor(unsigned long window) {
    if (!alive()) return false;
    XSetTransientForHint(display_, window_, window);
    XFlush(display_);
    return true;
}

void X11Window::setTitle(const char* title) {
    if (!alive() || title == nullptr) return;
    XStoreName(display_, window_, title);
    XFlush(display_);
}

void X11Window::map() {
    if (!alive()) return;
    XMapWindow(display_, window_);
    XFlush(display_);
}

void X11Window::unmap() {
    if (!alive()) return;
    XUnmapWindow(display_, window_);
    XFlush(display_);
}

void X11Window::resize(unsigned width, unsigned height) {
    if (!alive() || width == 0 || height == 0) return;
    XResizeWindow(display_, window_, width, height);
    XFlush(display_);
}

bool X11Window::grabKeyboard() {
    // When the connection is dead or the keyboard is already grabbed, this returns the recorded
    // grab state without sending any request.
    if (!alive() || grabbed_) return grabbed_;
    // The focus is taken once per grab–release cycle, so a retried grab does not record this
    // window itself as the focus to hand back.
    if (!focusTaken_) {
        Window focus = None;
        int revert = RevertToParent;
        XGetInputFocus(display_, &focus, &revert);
        previousFocus_ = focus;
        previousRevert_ = revert;
        // The serial of the XSetInputFocus request that follows. translate ignores FocusOut events
        // with a lower serial, since those predate taking the focus.
        focusSerial_ = NextRequest(display_);
        XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
        focusTaken_ = true;
    }
    grabbed_ = XGrabKeyboard(display_, window_, True, GrabModeAsync, GrabModeAsync, CurrentTime) ==
               GrabSuccess;
    // The sync makes the focus change and the grab reach the server before the caller acts on the
    // result.
    XSync(display_, False);
    return grabbed_;
}

void X11Window::releaseKeyboard(bool restoreFocus) {
    if (!grabbed_ && !focusTaken_) return;
    // With the connection gone, the recorded state is simply forgotten and no requests are sent.
    if (!alive()) {
        grabbed_ = false;
        focusTaken_ = false;
        return;
    }
    if (grabbed_) XUngrabKeyboard(display_, CurrentTime);
    grabbed_ = false;
    // With restoreFocus false, the focus stays wherever it is now.
    if (focusTaken_ && restoreFocus) {
        // Hand the focus back only if nobody has taken it from us meanwhile. A previous focus
        // window that has gone away makes this fail harmlessly (the error is counted).
        Window focus = None;
        int revert = RevertToParent;
        XGetInputFocus(display_, &focus, &revert);
        if (focus == window_)
            XSetInputFocus(display_, previousFocus_, previousRevert_, CurrentTime);
    }
    focusTaken_ = false;
    XSync(display_, False);
}

int X11Window::pump(int maxEvents, X11EventSink& sink) {
    if (!alive()) return 0;
    int handled = 0;
    // broken is rechecked every round because an I/O error during XNextEvent marks the connection.
    // Events beyond maxEvents stay queued for the next call, and events the raw sink used still
    // count towards the limit.
    while (handled < maxEvents && !broken() && XPending(display_) > 0) {
        XEvent xe;
        XNextEvent(display_, &xe);
        ++handled;
        if (!sink.rawEvent(xe)) translate(xe, sink);
    }
    return handled;
}

void X11Window::flush() {
    if (alive()) XFlush(display_);
}

bool X11Window::syncClean(unsigned errorMark) {
    if (display_ == nullptr || broken()) return false;
    XSync(display_, False);
    // For example, with a mark of 3, one failed request makes the count 4 after the sync, so the
    // result is false.
    return !broken() && this->errorMark() == errorMark;
}

void X11Window::translate(const XEvent& xe, X11EventSink& sink) {
    // Events of other windows were still offered raw to the sink but are not translated.
    if (xe.xany.window != window_) return;
    WindowEvent e;
    switch (xe.type) {
    case Expose:
        e.type = WindowEvent::Type::Exposed;
        break;
    case ButtonPress:
    case ButtonRelease:
        e.type = xe.type == ButtonPress ? WindowEvent::Type::Press : WindowEvent::Type::Release;
        e.x = xe.xbutton.x;
        e.y = xe.xbutton.y;
        e.button = static_cast<int>(xe.xbutton.button);
        e.time = xe.xbutton.time;
        e.shift = (xe.xbutton.state & ShiftMask) != 0;
        break;
    case MotionNotify:
        e.type = WindowEvent::Type::Motion;
        e.x = xe.xmotion.x;
        e.y = xe.xmotion.y;
        e.time = xe.xmotion.time;
        e.shift = (xe.xmotion.state & ShiftMask) != 0;
        break;
    case LeaveNotify:
        e.type = WindowEvent::Type::Leave;
        e.x = xe.xcrossing.x;
        e.y = xe.xcrossing.y;
        // A leave caused by a grab or ungrab has a mode other than NotifyNormal and is flagged as
        // such.
        e.pointerGrabbed = xe.xcrossing.mode != NotifyNormal;
        break;
    case KeyPress: {
        e.type = WindowEvent::Type::Key;
        e.time = xe.xkey.time;
        e.shift = (xe.xkey.state & ShiftMask) != 0;
        e.control = (xe.xkey.state & ControlMask) != 0;
        KeySym keysym = NoSymbol;
        XKeyEvent key = xe.xkey;
        // One byte of e.text is kept back for the terminating NUL, and a lookup that yields no
        // text leaves an empty string.
        const int n = XLookupString(&key, e.text, sizeof(e.text) - 1, &keysym, nullptr);
        e.text[n > 0 ? n : 0] = '\0';
        e.keysym = keysym;
        break;
    }
    case ClientMessage:
        // Only a 32-bit-format message whose first value is the delete atom counts as a close
        // request.
        if (xe.xclient.format != 32 ||
            static_cast<unsigned long>(xe.xclient.data.l[0]) != deleteAtom_)
            return;
        e.type = WindowEvent::Type::Close;
        break;
    case MapNotify:
        e.type = WindowEvent::Type::Map;
        break;
    case UnmapNotify:
        // The server ends a grab whose window stops being viewable.
        grabbed_ = false;
        e.type = WindowEvent::Type::Unmap;
        break;
    case FocusOut:
        // Grabs move the focus too; those are ours or were expected. A focus change from before
        // we took it (our own hand-back, for one) is old news.
        if (!focusTaken_ || xe.xfocus.serial < focusSerial_ || xe.xfocus.mode == NotifyGrab ||
            xe.xfocus.detail == NotifyInferior || xe.xfocus.detail == NotifyPointer)
            return;
        e.type = WindowEvent::Type::FocusLost;
        break;
    default:
        return;
    }
    sink.event(e);
}

} // namespace plugincore
