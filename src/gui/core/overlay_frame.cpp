#include "gui/core/overlay_frame.h"

#include <cairo.h>

namespace plugincore {

void drawOverlayFrame(cairo_t* cr, const Palette& pal, const OverlayFrame& frame) {
    setColour(cr, pal[kBackgroundBottom], 0.88);
    cairo_rectangle(cr, frame.window.x, frame.window.y, frame.window.w, frame.window.h);
    cairo_fill(cr);

    const Rect& p = frame.panel;
    roundedRect(cr, p, 6.0);
    setColour(cr, pal[kPanelFill]);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.0);
    setColour(cr, pal[kAccent], 0.5);
    cairo_stroke(cr);
    const double y = p.y + frame.baseline;
    setColour(cr, pal[kAccent]);
    drawText(cr, p.x + frame.inset, y, frame.title, 11.0, true);
    setColour(cr, pal[kDimText]);
    drawText(cr, p.right() - frame.inset, y, frame.note, 9.0, false, Align::Right);
}

} // namespace plugincore
