/*
 * Draws the bottom bar's ADVANCED and RESET buttons and handles their presses and hover. RESET
 * works in two presses: pressSeen records whether reset was armed and clears the arm, and press
 * then either resets every control (armed at that press) or arms it. So press depends on pressSeen
 * having run first for the same press. Hover goes through the shared hover state, which the bar's
 * buttons share, and only marks the window dirty when it changes.
 */
#include "gui/core/controls/bar_view.h"

#include <cairo.h>

#include <algorithm>

#include "gui/core/controls/param_edit.h"
#include "gui/core/window/gui_delegate.h"
#include "gui/core/window/layout.h"
#include "gui/core/window/window_spec.h"

namespace plugincore {

namespace {

// A bar button's frame: lit (filled and outlined in the accent) while on, outlined in the
// accent while hovered.
void drawFrame(cairo_t* cr, const Palette& pal, const Rect& r, bool lit, bool hovered) {
    roundedRect(cr, r, 4.0);
    if (lit)
        setColour(cr, pal.accent, 0.16);
    else
        setColour(cr, pal.panelFill);
    // Preserving the path lets the stroke below outline the same rounded shape that was just
    // filled.
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.0);
    if (lit)
        setColour(cr, pal.accent);
    else if (hovered)
        setColour(cr, pal.accent, 0.7);
    else
        setColour(cr, pal.outline);
    cairo_stroke(cr);
}

} // namespace

void BarView::paint(cairo_t* cr) {
    const WindowSpec& spec = ctx_.spec();
    const Palette& pal = spec.palette;
    const Layout& layout = ctx_.layout();
    const SharedState& shared = ctx_.shared();

    // ADVANCED is drawn only where the product offers it. Without a label in the spec it reads
    // "ADVANCED", centred 7 px left of the button's middle to leave room for the triangle 14 px
    // from its right edge.
    if (advancedOffered(spec)) {
        const Rect& r = layout.advancedButton;
        const bool open = ctx_.advancedOpen();
        drawFrame(cr, pal, r, open, shared.hoverButton == kAdvancedBarButton);
        setColour(cr, open ? pal.accent : pal.labelText);
        drawText(cr, r.x + r.w / 2.0 - 7.0, r.y + 20.0,
                 spec.advancedLabel ? spec.advancedLabel : "ADVANCED", 10.0, true, Align::Centre);
        triangle(cr, r.right() - 14.0, r.y + r.h / 2.0, 7.0, 4.9,
                 open ? Pointing::Up : Pointing::Down);
    }

    // RESET is always drawn; while armed it is lit and asks "SURE?".
    const Rect& r = layout.resetButton;
    drawFrame(cr, pal, r, shared.resetArmed, shared.hoverButton == kResetBarButton);
    setColour(cr, shared.resetArmed ? pal.accent : pal.labelText);
    drawText(cr, r.x + r.w / 2.0, r.y + 20.0, shared.resetArmed ? "SURE?" : "RESET", 10.0, true,
             Align::Centre);
}

void BarView::pressSeen(const Press& p) {
    (void)p;
    SharedState& shared = ctx_.shared();
    // Remembers the arm before clearing it, so press can tell a second press on RESET from a first
    // one.
    armedAtPress_ = shared.resetArmed;
    if (shared.resetArmed) {
        shared.resetArmed = false;
        ctx_.markDirty();
    }
}

PressResult BarView::press(const Press& p) {
    if (p.button != 1) return PressResult::Ignored;
    const Layout& layout = ctx_.layout();
    if (advancedOffered(ctx_.spec()) && layout.advancedButton.contains(p.x, p.y)) {
        ctx_.toggleAdvanced();
        return PressResult::Handled;
    }
    // With armedAtPress_ true the reset runs and the arm stays cleared from pressSeen; otherwise
    // this press arms it.
    if (layout.resetButton.contains(p.x, p.y)) {
        if (armedAtPress_)
            resetAll();
        else
            ctx_.shared().resetArmed = true;
        return PressResult::Handled;
    }
    return PressResult::Ignored;
}

void BarView::resetAll() {
    const WindowSpec& spec = ctx_.spec();
    GuiDelegate& delegate = ctx_.delegate();
    // keepEnd is only used when a keep list exists, because the find below is guarded by
    // spec.resetKeep.
    const std::uint32_t* keepEnd = spec.resetKeep ? spec.resetKeep + spec.resetKeepCount : nullptr;
    for (std::uint32_t id = 0; id < spec.paramCount; ++id) {
        if (spec.resetKeep && std::find(spec.resetKeep, keepEnd, id) != keepEnd) continue;
        const ParamDesc* desc = specParam(spec, id);
        // Ids without a description and controls already at their default are skipped, so only
        // changed values are sent.
        if (desc == nullptr || delegate.guiParamValue(id) == desc->defaultValue) continue;
        setParamNow(delegate, spec, id, desc->defaultValue);
    }
}

bool BarView::hover(double x, double y) {
    const Layout& layout = ctx_.layout();
    int button = kNoBarButton;
    if (advancedOffered(ctx_.spec()) && layout.advancedButton.contains(x, y))
        button = kAdvancedBarButton;
    else if (layout.resetButton.contains(x, y))
        button = kResetBarButton;
    SharedState& shared = ctx_.shared();
    // Tells trackBarHover whether the current hover belongs to this bar, so another view's hover
    // is not cleared here.
    const bool mine =
        shared.hoverButton == kAdvancedBarButton || shared.hoverButton == kResetBarButton;
    if (trackBarHover(shared, button, mine)) ctx_.markDirty();
    // Returns false whatever the pointer is over.
    return false;
}

void BarView::leave() {
    // (-1, -1) lies outside both buttons, so this clears the bar's hover.
    hover(-1.0, -1.0);
}

} // namespace plugincore
