#pragma once

// The menu of a list parameter: opened from its cell, it lists the parameter's labels below the
// box, or above it near the bottom of the window, and sets the item picked.

#include <cstdint>

#include "gui/core/window/view.h"

namespace plugincore {

class MenuView final : public View {
public:
    using View::View;

    // Opens param's menu with the item under (x, y) highlighted; nothing for a parameter that
    // is not a list or has no cell.
    void open(std::uint32_t param, double x, double y);
    void close();
    bool isOpen() const { return param_ >= 0; }
    int param() const { return param_; }
    int highlighted() const { return hover_; }

    // The menu's panel while open (all zero when closed), and the item under a point or -1.
    Rect panel() const;
    int itemAt(double x, double y) const;

    void paint(cairo_t* cr) override;
    PressResult press(const Press& p) override;
    bool hover(double x, double y) override;
    bool key(const Key& k) override;
    void dismiss(Dismiss why) override;

private:
    int labelCount() const;
    Rect itemRect(const Rect& menu, int i) const;
    void step(int delta);
    int currentIndex() const;

    int param_ = -1;
    int hover_ = -1;
};

} // namespace plugincore
