#pragma once

// What the LV2 UI needs to know about the editor's X11 window, which the CLAP gui extension does
// not say: which window it is (LV2 hosts want it as the UI's widget, and suil resizes it
// directly), its size and whether it is mapped. The probe asks the X server over a connection
// of its own whose errors are counted, not fatal (x11_errors.h): a window that went away between
// the question and the answer is an ordinary event here. Every call answers "nothing" on failure.
//
// Threads: the UI thread.

#include <cstdint>
#include <vector>

#include "gui/core/window/x11_errors.h"

typedef struct _XDisplay Display;

namespace mirzobaltek {

class X11Probe {
public:
    X11Probe();
    ~X11Probe();
    X11Probe(const X11Probe&) = delete;
    X11Probe& operator=(const X11Probe&) = delete;

    bool connected() const { return display_ != nullptr; }
    // The root window of the default screen, 0 without a connection.
    unsigned long root() const;
    // The window's children, bottom to top; empty on failure.
    std::vector<unsigned long> children(unsigned long window) const;
    // Of after's windows that are not in before, the newest of the given size, else the newest
    // of any size; 0 when there is none.
    unsigned long newWindow(const std::vector<unsigned long>& before,
                            const std::vector<unsigned long>& after, std::uint32_t width,
                            std::uint32_t height) const;
    bool size(unsigned long window, std::uint32_t& width, std::uint32_t& height) const;
    bool mapped(unsigned long window) const;

private:
    Display* display_ = nullptr;
    plugincore::XErrorState errors_;
};

} // namespace mirzobaltek
