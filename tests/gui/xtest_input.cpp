/*
 * Opens X connections, checks for XTEST, and turns positions, buttons and key symbols into XTEST
 * fake events on a given connection. Positions in design units are multiplied by the scale and
 * rounded to whole pixels. Keys go through the connection's keyboard mapping, and each stroke is a
 * press followed by a release. Requests are only queued here; WindowRig::settle syncs them to the
 * server.
 */
#include "gui/xtest_input.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <thread>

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
    // The probe connection is closed either way; only the answer is kept.
    const bool xtest = XTestQueryExtension(d, &event, &error, &major, &minor);
    XCloseDisplay(d);
    return xtest;
}

void askToClose(Display* display, unsigned long window, int count) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    // Format 32 with the WM_DELETE_WINDOW atom in data.l[0] is the shape of a window manager's
    // close request; the same event is sent count times.
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    for (int i = 0; i < count; ++i)
        XSendEvent(display, window, False, NoEventMask, &e);
}

void XTestInput::moveTo(double x, double y) const {
    // Rounds to the nearest pixel: x 10.3 at scale 2 gives 20.6 + 0.5 = 21.1, so 21. CurrentTime
    // means no delay.
    XTestFakeMotionEvent(display_, DefaultScreen(display_), static_cast<int>(x * scale_ + 0.5),
                         static_cast<int>(y * scale_ + 0.5), CurrentTime);
}

void XTestInput::press(int button) const {
    XTestFakeButtonEvent(display_, static_cast<unsigned>(button), True, CurrentTime);
}

void XTestInput::release(int button) const {
    XTestFakeButtonEvent(display_, static_cast<unsigned>(button), False, CurrentTime);
}

void XTestInput::holdShift(bool down) const {
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XK_Shift_L), down, CurrentTime);
}

void XTestInput::holdControl(bool down) const {
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, XK_Control_L), down, CurrentTime);
}

void XTestInput::key(unsigned long keysym) const {
    const KeyCode code = XKeysymToKeycode(display_, keysym);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
}

void XTestInput::typeKeys(const std::string& text) const {
    for (const char c : text) {
        // A character's code serves as its keysym, as Latin-1 keysyms equal their code points.
        unsigned long keysym = static_cast<unsigned char>(c);
        if (c == '.') keysym = XK_period;
        if (c == '-') keysym = XK_minus;
        if (c == ' ') keysym = XK_space;
        // A capital is its small letter's key with Shift held, as on a keyboard.
        const bool capital = c >= 'A' && c <= 'Z';
        if (capital) holdShift(true);
        // A capital's keysym is shifted down to the small letter, so 'Q' is sent as the 'q' key
        // with Shift held.
        key(capital ? keysym - 'A' + 'a' : keysym);
        if (capital) holdShift(false);
    }
}

void XTestInput::park() const {
    const int screen = DefaultScreen(display_);
    // These coordinates are screen pixels, not scaled design units, so the pointer lands on the
    // screen's bottom right pixel.
    XTestFakeMotionEvent(display_, screen, DisplayWidth(display_, screen) - 1,
                         DisplayHeight(display_, screen) - 1, CurrentTime);
}

} // namespace gui_test
