#pragma once

// X error handling for the editor's own display connections.
//
// Xlib reports protocol errors and broken connections through process-wide handlers whose
// defaults end the process, and the process is the host. A registered display's protocol errors
// are counted (the caller checks the count after an XSync to learn whether a request failed) and
// a broken connection marks it broken and returns, so the host lives on without its editor.
// Errors of every other display still go to whatever handler was installed before.

#include <atomic>

typedef struct _XDisplay Display;

namespace plugincore {

struct XErrorState {
    std::atomic<unsigned> errors{0}; // protocol errors seen on the display
    std::atomic<bool> broken{false}; // the connection failed; no further request can succeed
};

// Routes display's errors to state until unregistered. The process-wide handlers are installed
// with the first registered display and the previous ones put back when the last goes, unless
// another handler was installed on top of ours meanwhile. state must outlive the registration.
void registerDisplay(Display* display, XErrorState* state);
void unregisterDisplay(Display* display);

} // namespace plugincore
