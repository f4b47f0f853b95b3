#pragma once

// Window-level requests an editor makes of the plug-in that hosts it.

namespace plugincore {

// Operations are listed in the order of their virtual slots.
class WindowHost {
public:
    virtual ~WindowHost() = default;

    // The editor changed its own size (for example opening its advanced panel).
    virtual void windowRequestResize(unsigned width, unsigned height) = 0;
    // Whether the advanced view is open; the plug-in remembers it in its state.
    virtual bool windowAdvancedOpen() = 0;
    virtual void windowSetAdvancedOpen(bool open) = 0;
};

} // namespace plugincore
