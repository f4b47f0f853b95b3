/*
 * An X11 rig for drag-out tests, with each window on its own display connection. Source fakes
 * pointer and key input through XTEST and hands its window's events to a DragOut, while each
 * Target advertises XdndAware, records the Xdnd client messages it gets, answers XdndPosition with
 * XdndStatus, and on XdndDrop fetches its listed types one by one before sending XdndFinished.
 * Scene places the targets in a row and settles an exchange by alternating syncs and pumps on
 * every connection. A test calls startDrag first, then moveOnto and release, which settle on their
 * own.
 */
#include "gui/drag_rig.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>

#include <unistd.h>

namespace drag_test {

namespace {

// Target n (counting from 0) sits at x = 150·(n+1), so 150, 300 and so on, leaving 50 px between
// the 100 px windows and clear of the source at 0..100.
constexpr int kSide = 100;
constexpr int kSpacing = 150;

Window makeWindow(Display* display, int x, int y, long events) {
    XSetWindowAttributes attributes{};
    attributes.event_mask = events;
    attributes.background_pixel = WhitePixel(display, DefaultScreen(display));
    // Override-redirect: placed where asked and mapped at once, with or without a window manager.
    attributes.override_redirect = True;
    const Window window = XCreateWindow(
        display, DefaultRootWindow(display), x, y, kSide, kSide, 0, CopyFromParent, InputOutput,
        CopyFromParent, CWEventMask | CWBackPixel | CWOverrideRedirect, &attributes);
    XMapRaised(display, window);
    XSync(display, False);
    return window;
}

// Returns "None" for None and "" when the server gives no name; the name X allocates is freed
// after copying.
std::string atomName(Display* display, Atom atom) {
    if (atom == None) return "None";
    char* name = XGetAtomName(display, atom);
    std::string text = name != nullptr ? name : "";
    if (name != nullptr) XFree(name);
    return text;
}

} // namespace

// Makes up to 50 connection attempts, pausing 100 ms only while DISPLAY is set, so a resetting
// server gets about five seconds to come back.
void DesktopTest::SetUp() {
    // A server resetting after another test program's last client left comes back shortly.
    for (int attempt = 0; attempt < 50 && keeper_ == nullptr; ++attempt) {
        keeper_ = XOpenDisplay(nullptr);
        if (keeper_ == nullptr && std::getenv("DISPLAY") != nullptr) ::usleep(100 * 1000);
    }
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    // XTEST is needed because Source fakes all of its input through it.
    if (keeper_ != nullptr && XTestQueryExtension(keeper_, &event, &error, &major, &minor)) return;
    if (std::getenv("MB_NO_X") != nullptr) GTEST_SKIP() << "MB_NO_X is set";
    FAIL() << "no X server with XTEST: this test needs one (set MB_NO_X to skip it)";
}

void DesktopTest::TearDown() {
    if (keeper_ != nullptr) XCloseDisplay(keeper_);
    keeper_ = nullptr;
}

Atom atom(Display* display, const char* name) {
    return XInternAtom(display, name, False);
}

// Both grabs succeed only when no other client holds the pointer or keyboard; each successful grab
// is released at once, and the sync makes the ungrabs reach the server before returning.
bool pointerFree(Display* display, Window window) {
    const int grab = XGrabPointer(display, window, False, ButtonPressMask, GrabModeAsync,
                                  GrabModeAsync, None, None, CurrentTime);
    if (grab == GrabSuccess) XUngrabPointer(display, CurrentTime);
    const int keys =
        XGrabKeyboard(display, window, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (keys == GrabSuccess) XUngrabKeyboard(display, CurrentTime);
    XSync(display, False);
    return grab == GrabSuccess && keys == GrabSuccess;
}

Window dragSelectionOwner(Display* display) {
    return XGetSelectionOwner(display, atom(display, "XdndSelection"));
}

Source::Source() {
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) return;
    window_ = makeWindow(display_, 0, 0,
                         ButtonPressMask | ButtonReleaseMask | PointerMotionMask | ExposureMask);
}

// Releases every button still recorded in bits 1 to 5 of held_, so a test that ends mid-drag
// leaves no button pressed on the shared server.
Source::~Source() {
    if (display_ == nullptr) return;
    for (unsigned int b = 1; b <= 5; ++b)
        if ((held_ & (1u << b)) != 0) XTestFakeButtonEvent(display_, b, False, CurrentTime);
    XSync(display_, False);
    XCloseDisplay(display_);
}

// Presses at the window's centre, (50, 50), and then drops every queued event, this press
// included, so the drag sees only what follows.
void Source::press() {
    moveTo(kSide / 2, kSide / 2);
    button(1, true);
    XSync(display_, False);
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
    }
}

void Source::button(unsigned int button, bool down) {
    XTestFakeButtonEvent(display_, button, down ? True : False, CurrentTime);
    if (down)
        held_ |= 1u << button;
    else
        held_ &= ~(1u << button);
    XFlush(display_);
}

void Source::key(unsigned long keysym) {
    const KeyCode code = XKeysymToKeycode(display_, keysym);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XFlush(display_);
}

void Source::moveTo(int x, int y) {
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XFlush(display_);
}

// Pointer events the drag does not claim are counted in leftToWindow_; tick runs once after the
// queue is drained, at the given time.
void Source::pump(DragOut& drag, Clock::time_point now) {
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        const bool pointer =
            event.type == MotionNotify || event.type == ButtonPress || event.type == ButtonRelease;
        if (!drag.handleEvent(event, now) && pointer) ++leftToWindow_;
    }
    drag.tick(now);
}

// A version of 0 or less leaves the window without XdndAware, so it is not a drop target. No event
// mask is needed because client messages and SelectionNotify arrive anyway.
Target::Target(const TargetSetup& setup, int x, int y) : setup_(setup), x_(x), y_(y) {
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) return;
    window_ = makeWindow(display_, x, y, NoEventMask);
    if (setup.version > 0) {
        const long version = setup.version;
        XChangeProperty(display_, window_, atom(display_, "XdndAware"), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&version), 1);
    }
    XSync(display_, False);
}

Target::~Target() {
    if (display_ != nullptr) XCloseDisplay(display_);
}

std::vector<std::string> Target::names() const {
    std::vector<std::string> names;
    for (const Message& m : messages_)
        names.push_back(m.name);
    return names;
}

void Target::pump() {
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == ClientMessage && event.xclient.format == 32)
            onMessage(event.xclient);
        else if (event.type == SelectionNotify)
            onSelectionNotify(event.xselection);
    }
}

// data.l[0] carries the sender's window and becomes the address for replies; a drop resets the
// fetch index so the whole fetch list is walked again.
void Target::onMessage(const XClientMessageEvent& message) {
    Message m{atomName(display_, message.message_type), {}};
    for (int i = 0; i < 5; ++i)
        m.l[static_cast<size_t>(i)] = message.data.l[i];
    messages_.push_back(m);
    source_ = static_cast<Window>(message.data.l[0]);
    if (m.name == "XdndPosition" && setup_.answer) {
        sendStatus(source_, setup_.accept);
    } else if (m.name == "XdndDrop") {
        nextFetch_ = 0;
        requestNextOrFinish();
    }
}

// Fills data.l[1] with the accept flag and data.l[4] with the copy action, or 0 when refusing.
void Target::sendStatus(Window source, bool accept) {
    source_ = source;
    const long action = accept ? static_cast<long>(atom(display_, "XdndActionCopy")) : 0;
    sendToSource("XdndStatus", {accept ? 1 : 0, 0, 0, action});
}

void Target::request(const std::string& type) {
    XConvertSelection(display_, atom(display_, "XdndSelection"), atom(display_, type.c_str()),
                      atom(display_, "MB_DROPPED"), window_, CurrentTime);
    XFlush(display_);
}

// Asks for one type at a time, and each SelectionNotify calls back here, so types are fetched in
// list order; with no finish value set, the drop is left unfinished.
void Target::requestNextOrFinish() {
    if (nextFetch_ < setup_.fetch.size()) {
        request(setup_.fetch[nextFetch_++]);
    } else if (setup_.finish) {
        const bool success = *setup_.finish;
        const long action = success ? static_cast<long>(atom(display_, "XdndActionCopy")) : 0;
        sendToSource("XdndFinished", {success ? 1 : 0, action, 0, 0});
    }
}

// A None property means the owner refused the conversion. The read takes up to 65536 32-bit units
// and deletes the property; format 8 is kept as bytes and format 32 atom lists as names.
void Target::onSelectionNotify(const XSelectionEvent& notify) {
    Fetched fetched;
    fetched.type = atomName(display_, notify.target);
    if (notify.property != None) {
        fetched.refused = false;
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, window_, notify.property, 0, 1 << 16, True,
                               AnyPropertyType, &type, &format, &count, &after, &data) == Success) {
            fetched.propertyType = atomName(display_, type);
            if (format == 8 && data != nullptr)
                fetched.bytes.assign(reinterpret_cast<const char*>(data), count);
            if (format == 32 && type == XA_ATOM && data != nullptr)
                for (unsigned long i = 0; i < count; ++i)
                    fetched.atomNames.push_back(
                        atomName(display_, static_cast<Atom>(reinterpret_cast<long*>(data)[i])));
        }
        if (data != nullptr) XFree(data);
    }
    fetched_.push_back(fetched);
    requestNextOrFinish();
}

// data.l[0] names this target's window and data.l[1..4] come from rest in order.
void Target::sendToSource(const char* type, const std::array<long, 4>& rest) {
    XEvent event{};
    XClientMessageEvent& message = event.xclient;
    message.type = ClientMessage;
    message.window = source_;
    message.message_type = atom(display_, type);
    message.format = 32;
    message.data.l[0] = static_cast<long>(window_);
    for (int i = 0; i < 4; ++i)
        message.data.l[i + 1] = rest[static_cast<size_t>(i)];
    XSendEvent(display_, source_, False, NoEventMask, &event);
    XFlush(display_);
}

Target& Scene::addTarget(const TargetSetup& setup) {
    const int x = kSpacing * static_cast<int>(targets_.size() + 1);
    targets_.push_back(std::make_unique<Target>(setup, x, 0));
    return *targets_.back();
}

// Each round lets one message or request travel one way and its reply come back. Targets are
// synced before the source pumps, so their requests are already at the server, and synced again
// before they pump, so the source's replies have arrived.
void Scene::settle(DragOut& drag, Clock::time_point now) {
    // Enough for the longest exchange here: a drop, four requests for the data, the finish.
    for (int round = 0; round < 8; ++round) {
        for (auto& target : targets_)
            target->sync();
        XSync(source.display(), False);
        source.pump(drag, now);
        for (auto& target : targets_) {
            target->sync();
            target->pump();
        }
    }
}

void Scene::moveOnto(DragOut& drag, const Target& target) {
    source.moveTo(target.centerX(), target.centerY());
    settle(drag);
}

void Scene::release(DragOut& drag) {
    source.release();
    settle(drag);
}

// The press itself is swallowed by press(), so the drag begins only through start, at kT0.
bool Scene::startDrag(DragOut& drag, const std::string& path) {
    source.press();
    return drag.start(source.display(), source.window(), path, kT0);
}

} // namespace drag_test
