#pragma once

// Pointer and key input injected into the X server with XTEST, as a user's hand makes it, on a
// connection of the test's own. Positions are design units of an editor window whose top left
// corner is at the screen's origin, drawn at the given scale.

#include <string>

typedef struct _XDisplay Display;

namespace gui_test {

// A connection to the server named by DISPLAY, or null.
Display* openDisplay();
// True when an X server with XTEST is reachable through DISPLAY.
bool haveDisplay();
// Sends window what the window manager sends when its close button is pressed
// (WM_DELETE_WINDOW), count times; the caller flushes.
void askToClose(Display* display, unsigned long window, int count = 1);

class XTestInput {
public:
    XTestInput() = default;
    XTestInput(Display* display, double scale) : display_(display), scale_(scale) {}

    void moveTo(double x, double y) const;
    void press(int button) const;
    void release(int button) const;
    void holdShift(bool down) const;
    void holdControl(bool down) const;
    // One stroke of a key symbol's key.
    void key(unsigned long keysym) const;
    // A stroke for each character ('.', '-' and ' ' included; capitals with Shift held).
    void typeKeys(const std::string& text) const;
    // The pointer to the screen's far corner, away from any window.
    void park() const;

private:
    Display* display_ = nullptr;
    double scale_ = 1.0;
};

} // namespace gui_test
