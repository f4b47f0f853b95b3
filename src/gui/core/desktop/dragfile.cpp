#include "gui/core/desktop/dragfile.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <atomic>
#include <iterator>

namespace plugincore {

namespace {

// Xlib has one error handler per process, shared by every connection in it (the host's, other
// instances' editors). During a drag, errors of the drag's own connection are expected, since a
// window under the pointer may vanish while messages to it are in flight, and are swallowed;
// errors of every other connection go on to the handler that was there before. The slots hold
// the connections being quieted; a pointer grab is exclusive, so one is the usual count.
std::atomic<Display*> gQuietDisplays[4];
std::atomic<XErrorHandler> gPreviousHandler{nullptr};

int ignoreXError(Display* display, XErrorEvent* event) {
    for (auto& slot : gQuietDisplays)
        if (slot.load(std::memory_order_acquire) == display) return 0;
    const XErrorHandler previous = gPreviousHandler.load(std::memory_order_acquire);
    return previous != nullptr ? previous(display, event) : 0;
}

bool quietErrors(Display* display) {
    for (auto& slot : gQuietDisplays) {
        Display* empty = nullptr;
        if (slot.compare_exchange_strong(empty, display, std::memory_order_acq_rel)) {
            const XErrorHandler old = XSetErrorHandler(ignoreXError);
            if (old != ignoreXError) gPreviousHandler.store(old, std::memory_order_release);
            return true;
        }
    }
    return false;
}

void restoreErrors(Display* display) {
    // Errors of requests still on their way arrive with this round trip, while still quiet.
    XSync(display, False);
    bool released = false;
    bool anyLeft = false;
    for (auto& slot : gQuietDisplays) {
        Display* mine = display;
        if (!released && slot.compare_exchange_strong(mine, nullptr, std::memory_order_acq_rel))
            released = true;
        else if (slot.load(std::memory_order_acquire) != nullptr)
            anyLeft = true;
    }
    if (anyLeft) return;
    const XErrorHandler current =
        XSetErrorHandler(gPreviousHandler.load(std::memory_order_acquire));
    // Someone installed a handler over ours meanwhile: leave theirs in place.
    if (current != ignoreXError) XSetErrorHandler(current);
}

bool safeUriByte(unsigned char b) {
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
           b == '.' || b == '_' || b == '~' || b == '/';
}

constexpr unsigned int kHandCursor = 60; // XC_hand2 of the standard cursor font
constexpr int kOwnVersion = 5;
constexpr int kOldestVersion = 3;
constexpr unsigned int kAllButtons =
    Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask;

} // namespace

std::string fileUriList(const std::string& path) {
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) return "";
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    uri.reserve(uri.size() + path.size() * 3 + 2);
    for (const char c : path) {
        const auto b = static_cast<unsigned char>(c);
        if (safeUriByte(b)) {
            uri += c;
        } else {
            uri += '%';
            uri += kHex[b >> 4];
            uri += kHex[b & 0x0F];
        }
    }
    uri += "\r\n";
    return uri;
}

DragOut::~DragOut() {
    if (active()) cancel();
}

bool DragOut::start(Display* display, unsigned long window, const std::string& path,
                    Clock::time_point now) {
    if (active()) return false;
    phase_ = Phase::Idle;
    end_ = End::Failed;
    result_ = false;
    target_ = None;
    version_ = kOwnVersion;
    targetAccepts_ = false;
    droppedAccepted_ = false;
    uri_ = fileUriList(path);
    if (display == nullptr || window == None || uri_.empty()) return false;
    // Quiet from the first request on: even a window id that does not exist must only fail.
    if (!quietErrors(display)) return false;
    display_ = display;
    window_ = window;

    const char* names[] = {"XdndAware", "XdndSelection", "XdndTypeList",   "TARGETS",
                           "XdndEnter", "XdndPosition",  "XdndStatus",     "XdndDrop",
                           "XdndLeave", "XdndFinished",  "XdndActionCopy", "text/uri-list",
                           "text/plain"};
    Atom atoms[std::size(names)] = {};
    XInternAtoms(display, const_cast<char**>(names), static_cast<int>(std::size(names)), False,
                 atoms);
    atoms_ = {atoms[0], atoms[1], atoms[2], atoms[3],  atoms[4],  atoms[5], atoms[6],
              atoms[7], atoms[8], atoms[9], atoms[10], atoms[11], atoms[12]};
    root_ = DefaultRootWindow(display);

    XSetSelectionOwner(display, atoms_.selection, window, CurrentTime);
    if (XGetSelectionOwner(display, atoms_.selection) != window) {
        restoreErrors(display);
        return false;
    }
    const Atom types[] = {atoms_.uriList, atoms_.textPlain};
    XChangeProperty(display, window, atoms_.typeList, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(types), 2);

    cursor_ = XCreateFontCursor(display, kHandCursor);
    const int grab = XGrabPointer(display, window, True,
                                  ButtonReleaseMask | PointerMotionMask | ButtonMotionMask,
                                  GrabModeAsync, GrabModeAsync, None, cursor_, CurrentTime);
    if (grab != GrabSuccess) {
        XSetSelectionOwner(display, atoms_.selection, None, CurrentTime);
        if (cursor_ != None) XFreeCursor(display, cursor_);
        cursor_ = None;
        restoreErrors(display);
        return false;
    }
    // The keyboard too, so that Escape reaches the drag wherever the focus is; a drag still
    // works without it, with Escape heard only while the window has the focus.
    keyboardGrabbed_ = XGrabKeyboard(display, window, False, GrabModeAsync, GrabModeAsync,
                                     CurrentTime) == GrabSuccess;
    XFlush(display);
    deadline_ = now + kOverallTimeout;
    phase_ = Phase::Dragging;
    end_ = End::Ongoing;
    return true;
}

bool DragOut::handleEvent(const XEvent& event, Clock::time_point now) {
    if (event.type == SelectionRequest) {
        const XSelectionRequestEvent& request = event.xselectionrequest;
        if (atoms_.selection == None || request.selection != atoms_.selection ||
            request.owner != window_)
            return false;
        if (active()) {
            onSelectionRequest(event, true);
        } else if (quietErrors(request.display)) {
            // The drag is over: refuse, so a target that asks late is not left waiting.
            onSelectionRequest(event, false);
            restoreErrors(request.display);
        }
        return true;
    }
    if (!active() || event.xany.display != display_) return false;
    switch (event.type) {
    case MotionNotify:
        if (phase_ != Phase::Dragging) return false;
        // When more motion is already queued, only the last one needs the search: the pointer's
        // place is read from the server, not from the event.
        if (!motionQueued()) onMotion();
        return true;
    case ButtonPress:
        return phase_ == Phase::Dragging;
    case KeyPress: {
        if (phase_ != Phase::Dragging) return false;
        XKeyEvent key = event.xkey;
        if (XLookupKeysym(&key, 0) != XK_Escape) return false;
        cancel();
        return true;
    }
    case ButtonRelease: {
        if (phase_ != Phase::Dragging) return false;
        // The drag ends with the last held button; a second button released meanwhile does not
        // drop. The event's state is the one from before the release.
        const unsigned int button = event.xbutton.button;
        const unsigned int released =
            button >= Button1 && button <= Button5 ? Button1Mask << (button - Button1) : 0;
        if ((event.xbutton.state & kAllButtons & ~released) == 0) onRelease(now);
        return true;
    }
    case ClientMessage:
        if (event.xclient.window != window_ || event.xclient.format != 32) return false;
        if (event.xclient.message_type != atoms_.status &&
            event.xclient.message_type != atoms_.finished)
            return false;
        onClientMessage(event);
        return true;
    case SelectionClear:
        // Another client took the selection; what happens to a drop in flight is up to the
        // target, and the deadlines still end the drag.
        return event.xselectionclear.window == window_ &&
               event.xselectionclear.selection == atoms_.selection;
    default:
        return false;
    }
}

void DragOut::tick(Clock::time_point now) {
    if (!active() || now < deadline_) return;
    if (phase_ == Phase::Dragging) {
        leaveTarget();
        finish(End::TimedOut, false);
    } else {
        finish(End::FinishTimedOut, droppedAccepted_);
    }
}

void DragOut::cancel() {
    if (!active()) return;
    if (phase_ == Phase::Dragging) leaveTarget();
    finish(End::Cancelled, false);
}

bool DragOut::motionQueued() const {
    if (XEventsQueued(display_, QueuedAlready) == 0) return false;
    XEvent next;
    XPeekEvent(display_, &next); // does not wait: the queue is not empty
    return next.type == MotionNotify;
}

void DragOut::onMotion() {
    int rootX = 0;
    int rootY = 0;
    int version = 0;
    Window aware = awareWindowUnderPointer(rootX, rootY, version);
    // A target below the oldest version we speak cannot be talked to: treat it as no target.
    if (aware != None && version < kOldestVersion) aware = None;
    if (aware == None) {
        leaveTarget();
    } else {
        if (aware != target_) {
            leaveTarget();
            enter(aware, version);
        }
        const long where = (static_cast<long>(rootX & 0xFFFF) << 16) | (rootY & 0xFFFF);
        send(target_, atoms_.position, 0, where, CurrentTime, static_cast<long>(atoms_.actionCopy));
    }
    XFlush(display_);
}

void DragOut::releaseGrabs() {
    XUngrabPointer(display_, CurrentTime);
    if (keyboardGrabbed_) XUngrabKeyboard(display_, CurrentTime);
    keyboardGrabbed_ = false;
}

void DragOut::onRelease(Clock::time_point now) {
    releaseGrabs();
    if (target_ != None && targetAccepts_) {
        send(target_, atoms_.drop, 0, CurrentTime, 0, 0);
        droppedAccepted_ = true;
        phase_ = Phase::Finishing;
        deadline_ = now + kFinishTimeout;
        XFlush(display_);
        return;
    }
    leaveTarget();
    finish(End::NoDrop, false);
}

void DragOut::onClientMessage(const XEvent& event) {
    const XClientMessageEvent& message = event.xclient;
    // Only the window we talk to now may answer: a late status from the previous target must not
    // turn the release into a drop on this one.
    if (target_ == None || static_cast<Window>(message.data.l[0]) != target_) return;
    if (message.message_type == atoms_.status) {
        if (phase_ == Phase::Dragging) targetAccepts_ = (message.data.l[1] & 1) != 0;
    } else if (phase_ == Phase::Finishing) {
        const bool done = version_ >= 5 ? (message.data.l[1] & 1) != 0 : droppedAccepted_;
        finish(End::Finished, done);
    }
}

void DragOut::onSelectionRequest(const XEvent& event, bool serve) {
    const XSelectionRequestEvent& request = event.xselectionrequest;
    XEvent reply{};
    XSelectionEvent& notify = reply.xselection;
    notify.type = SelectionNotify;
    notify.display = request.display;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.time = request.time;
    notify.property = None;
    // Clients older than the current conventions name no property: the target's name is used.
    const Atom property = request.property != None ? request.property : request.target;
    if (serve && request.target == atoms_.targets) {
        const Atom offered[] = {atoms_.targets, atoms_.uriList, atoms_.textPlain};
        XChangeProperty(request.display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), 3);
        notify.property = property;
    } else if (serve && (request.target == atoms_.uriList || request.target == atoms_.textPlain)) {
        XChangeProperty(request.display, request.requestor, property, request.target, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(uri_.data()),
                        static_cast<int>(uri_.size()));
        notify.property = property;
    }
    XSendEvent(request.display, request.requestor, False, NoEventMask, &reply);
    XFlush(request.display);
}

unsigned long DragOut::awareWindowUnderPointer(int& rootX, int& rootY, int& version) {
    // The deepest window under the pointer: the last one whose query succeeded.
    Window deepest = root_;
    for (Window current = root_; current != None;) {
        Window rootReturn = None;
        Window child = None;
        int winX = 0;
        int winY = 0;
        unsigned int mask = 0;
        if (!XQueryPointer(display_, current, &rootReturn, &child, &rootX, &rootY, &winX, &winY,
                           &mask))
            break;
        deepest = current;
        current = child;
    }
    // Up to the first window carrying XdndAware; the root counts only when the pointer is over
    // no top-level window.
    for (Window w = deepest; w != None;) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        const int read = XGetWindowProperty(display_, w, atoms_.aware, 0, 1, False, AnyPropertyType,
                                            &type, &format, &count, &after, &data);
        if (read == Success && type != None && data != nullptr && count >= 1) {
            unsigned long value = 0;
            if (format == 32)
                value = static_cast<unsigned long>(reinterpret_cast<const long*>(data)[0]);
            else if (format == 16)
                value = reinterpret_cast<const unsigned short*>(data)[0];
            else
                value = data[0];
            XFree(data);
            version = static_cast<int>(value & 0xFF);
            return w;
        }
        if (data != nullptr) XFree(data);
        Window rootReturn = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned int childCount = 0;
        if (!XQueryTree(display_, w, &rootReturn, &parent, &children, &childCount)) break;
        if (children != nullptr) XFree(children);
        if (parent == root_) break;
        w = parent;
    }
    return None;
}

void DragOut::enter(unsigned long target, int version) {
    version_ = version < kOwnVersion ? version : kOwnVersion;
    targetAccepts_ = false;
    target_ = target;
    // Bit 0 of the flags stays clear: the types are the ones in the message.
    send(target_, atoms_.enter, static_cast<long>(version_) << 24,
         static_cast<long>(atoms_.uriList), static_cast<long>(atoms_.textPlain), 0);
}

void DragOut::leaveTarget() {
    if (target_ != None) send(target_, atoms_.leave, 0, 0, 0, 0);
    target_ = None;
    version_ = kOwnVersion;
    targetAccepts_ = false;
}

void DragOut::send(unsigned long to, unsigned long type, long l1, long l2, long l3, long l4) {
    XEvent event{};
    XClientMessageEvent& message = event.xclient;
    message.type = ClientMessage;
    message.display = display_;
    message.window = to;
    message.message_type = type;
    message.format = 32;
    message.data.l[0] = static_cast<long>(window_);
    message.data.l[1] = l1;
    message.data.l[2] = l2;
    message.data.l[3] = l3;
    message.data.l[4] = l4;
    XSendEvent(display_, to, False, NoEventMask, &event);
}

void DragOut::finish(End end, bool result) {
    if (phase_ == Phase::Dragging) releaseGrabs();
    if (cursor_ != None) XFreeCursor(display_, cursor_);
    cursor_ = None;
    // The data is no longer served: give the selection up so nobody asks us for it.
    if (XGetSelectionOwner(display_, atoms_.selection) == window_)
        XSetSelectionOwner(display_, atoms_.selection, None, CurrentTime);
    restoreErrors(display_);
    target_ = None;
    phase_ = Phase::Done;
    end_ = end;
    result_ = result;
}

} // namespace plugincore
