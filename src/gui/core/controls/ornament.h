#pragma once

// Header ornaments: a decoration a product hands to the editor window, drawn behind the title in
// the top strip of the window. The window stays generic; the ornament decides what it shows.

#include <cstdint>

#include "gui/core/window/draw.h"

namespace plugincore {

// What the window tells an ornament at each draw.
struct OrnamentContext {
    double width = 0.0;               // the window's design width
    double height = 0.0;              // the header strip's height
    const Palette* palette = nullptr; // the window's colours
    double voiceLevel = 0.0;          // sounding voices over the voice limit, 0..1
    std::uint32_t eventCounter = 0;   // the plug-in's count of note starts
};

// Operations are listed in the order of their virtual slots.
class HeaderOrnament {
public:
    virtual ~HeaderOrnament() = default;

    // Whether the ornament wants a repaint although nothing else changed. The window asks at
    // every tick with the plug-in's note counter.
    virtual bool animating(std::uint32_t counter) const {
        (void)counter;
        return false;
    }
    // Draws in design units, clipped to the header strip. The only place the ornament's state
    // may change.
    virtual void draw(cairo_t* cr, const OrnamentContext& ctx) = 0;
};

} // namespace plugincore
