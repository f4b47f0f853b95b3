/*
 * Paints a placeholder's static frame: a rounded rectangle filled with the panel colour and
 * outlined one pixel wide, over the layout's sequencer or bank area. Nothing is drawn when the
 * layout has no such region.
 */
#include "gui/core/placeholder_view.h"

#include <cairo.h>

#include "gui/core/layout.h"
#include "gui/core/window_spec.h"

namespace plugincore {

namespace {

void frame(cairo_t* cr, const Palette& pal, const Rect& r, double radius) {
    roundedRect(cr, r, radius);
    setColour(cr, pal[kPanelFill]);
    // The preserved path is reused by the stroke below.
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.0);
    setColour(cr, pal[kOutline]);
    cairo_stroke(cr);
}

} // namespace

void PlaceholderView::paintStatic(cairo_t* cr) {
    const Layout& layout = ctx_.layout();
    const Palette& pal = ctx_.spec().palette;
    switch (region_) {
    case Region::Sequencer:
        if (layout.hasPatternView) frame(cr, pal, layout.seqArea, 6.0);
        break;
    case Region::Bank:
        if (layout.hasBank) frame(cr, pal, layout.bankArea, 6.0);
        break;
    }
}

} // namespace plugincore
