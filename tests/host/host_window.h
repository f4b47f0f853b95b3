#pragma once

// The X window a host embeds a plug-in's editor into, made on a connection of the host's own
// (DISPLAY), and what the host can see of the editor from there: the windows embedded into it,
// their size and whether they are mapped, and their pixels.

#include <cstddef>
#include <cstdint>
#include <vector>

typedef struct _XDisplay Display;

namespace mbtest {

class HostWindow {
public:
    // A mapped top-level window of the given size; ok() is false without an X server.
    HostWindow(unsigned width, unsigned height);
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    bool ok() const { return window_ != 0; }
    Display* display() const { return display_; }
    unsigned long id() const { return window_; }

    // Waits until the server has done everything asked of it on this connection.
    void sync() const;
    void resize(unsigned width, unsigned height);

    // The windows embedded into this one (the plug-in's editor once set_parent has run).
    std::vector<unsigned long> children() const;
    // The one embedded window, 0 when there is none or more than one.
    unsigned long child() const;
    // The top-level windows of the screen; a plug-in's window is one before it is embedded.
    std::size_t topLevelCount() const;

    struct Geometry {
        int width = 0;
        int height = 0;
        bool mapped = false;
    };
    Geometry geometry(unsigned long window) const;
    // Pixels of a window as 0xRRGGBB, row by row; empty when they cannot be read.
    std::vector<std::uint32_t> pixels(unsigned long window, int x, int y, int width,
                                      int height) const;

private:
    Display* display_ = nullptr;
    unsigned long window_ = 0;
};

} // namespace mbtest
