#include "gui/core/overlay_frame.h"

#include <cairo.h>

namespace plugincore {

namespace {

constexpr double kRadius = 6.0;

} // namespace

void drawOverlayFrame(cairo_t* cr, const Palette& pal, const OverlayFrame& frame) {
    // The dimming goes around the panel, which is opaque: a large panel would otherwise have its
    // whole area composited twice. Its corner squares are dimmed too, for the bits the rounding
    // leaves uncovered.
    const Rect& w = frame.window;
    const Rect& p = frame.panel;
    setColour(cr, pal[kBackgroundBottom], 0.88);
    cairo_rectangle(cr, w.x, w.y, w.w, p.y - w.y);
    cairo_rectangle(cr, w.x, p.bottom(), w.w, w.bottom() - p.bottom());
    cairo_rectangle(cr, w.x, p.y, p.x - w.x, p.h);
    cairo_rectangle(cr, p.right(), p.y, w.right() - p.right(), p.h);
    for (const double x : {p.x, p.right() - kRadius})
        for (const double y : {p.y, p.bottom() - kRadius})
            cairo_rectangle(cr, x, y, kRadius, kRadius);
    cairo_fill(cr);

    roundedRect(cr, p, kRadius);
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
