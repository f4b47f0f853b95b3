#include "gui/core/window/overlay_frame.h"

#include <cairo.h>

#include <numbers>

namespace plugincore {

namespace {

constexpr double kRadius = 6.0;
constexpr double kPi = std::numbers::pi;

// cairo rasterises a path over its whole bounding box, row by row, so the outline of a panel as
// large as the window would cost as much as filling it. Stroked in four pieces (the top and the
// bottom with their corners, the two sides) each piece only spans its own thin strip. Butt caps
// meet square to the outline, so the pieces join without overlapping.
void strokeOutline(cairo_t* cr, const Rect& p, double r) {
    cairo_new_path(cr);
    cairo_arc(cr, p.x + r, p.y + r, r, kPi, 1.5 * kPi);
    cairo_arc(cr, p.right() - r, p.y + r, r, -0.5 * kPi, 0.0);
    cairo_stroke(cr);
    cairo_move_to(cr, p.right(), p.y + r);
    cairo_line_to(cr, p.right(), p.bottom() - r);
    cairo_stroke(cr);
    cairo_arc(cr, p.right() - r, p.bottom() - r, r, 0.0, 0.5 * kPi);
    cairo_arc(cr, p.x + r, p.bottom() - r, r, 0.5 * kPi, kPi);
    cairo_stroke(cr);
    cairo_move_to(cr, p.x, p.bottom() - r);
    cairo_line_to(cr, p.x, p.y + r);
    cairo_stroke(cr);
}

} // namespace

void drawOverlayFrame(cairo_t* cr, const Palette& pal, const OverlayFrame& frame) {
    // The dimming goes around the panel, which is opaque: a large panel would otherwise have its
    // whole area composited twice. Its corner squares are dimmed too, for the bits the rounding
    // leaves uncovered. Each rectangle is filled on its own: as one path, edges off the pixel
    // grid would send the whole window through the path rasteriser rather than box fills.
    const Rect& w = frame.window;
    const Rect& p = frame.panel;
    setColour(cr, pal.backgroundBottom, 0.88);
    const Rect dimmed[] = {
        {w.x, w.y, w.w, p.y - w.y},
        {w.x, p.bottom(), w.w, w.bottom() - p.bottom()},
        {w.x, p.y, p.x - w.x, p.h},
        {p.right(), p.y, w.right() - p.right(), p.h},
        {p.x, p.y, kRadius, kRadius},
        {p.right() - kRadius, p.y, kRadius, kRadius},
        {p.x, p.bottom() - kRadius, kRadius, kRadius},
        {p.right() - kRadius, p.bottom() - kRadius, kRadius, kRadius},
    };
    for (const Rect& r : dimmed) {
        cairo_rectangle(cr, r.x, r.y, r.w, r.h);
        cairo_fill(cr);
    }

    roundedRect(cr, p, kRadius);
    setColour(cr, pal.panelFill);
    cairo_fill(cr);
    cairo_set_line_width(cr, 1.0);
    setColour(cr, pal.accent, 0.5);
    strokeOutline(cr, p, kRadius);
    const double y = p.y + frame.baseline;
    setColour(cr, pal.accent);
    drawText(cr, p.x + frame.inset, y, frame.title, 11.0, true);
    setColour(cr, pal.dimText);
    drawText(cr, p.right() - frame.inset, y, frame.note, 9.0, false, Align::Right);
}

} // namespace plugincore
