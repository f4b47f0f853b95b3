#pragma once

// The frame every overlay panel of the editor shares: the whole window dimmed behind it, the
// panel with the accent's faint outline, a title on the left and a note right-aligned on the
// same baseline.

#include <string_view>

#include "gui/core/window/draw.h"
#include "gui/core/window/window_spec.h"

namespace plugincore {

struct OverlayFrame {
    Rect window; // the whole design area, dimmed
    Rect panel;
    double inset = 14.0;    // of the title and the note from the panel's sides
    double baseline = 24.0; // of the title and the note, from the panel's top
    std::string_view title;
    std::string_view note;
};

void drawOverlayFrame(cairo_t* cr, const Palette& pal, const OverlayFrame& frame);

} // namespace plugincore
