/*
 * Keeps one list parameter's menu open at a time: param_ holds it (-1 when closed) and hover_ the
 * highlighted item. panel() recomputes the geometry from the layout at each call, and itemAt,
 * paint and press all work from it. Wheel presses and arrow keys step the value through the
 * delegate. A left press on an item sets it and closes the menu, and a press outside the panel or
 * any other key closes it.
 */
#include "gui/core/controls/menu_view.h"

#include <X11/keysym.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "gui/core/controls/param_edit.h"
#include "gui/core/window/gui_delegate.h"
#include "gui/core/window/layout.h"
#include "gui/core/window/window_spec.h"

namespace plugincore {

namespace {

constexpr double kItemHeight = 20.0;
constexpr double kHeaderBottom = 70.0;

} // namespace

void MenuView::open(std::uint32_t param, double x, double y) {
    const ParamDesc* desc = specParam(ctx_.spec(), param);
    // A parameter that is not a list, has no labels or has no cell leaves the menu as it was.
    if (desc == nullptr || desc->kind != ParamKind::Enum || desc->labelCount == 0) return;
    if (ctx_.layout().cellIndexOf(param) < 0) return;
    param_ = static_cast<int>(param);
    hover_ = itemAt(x, y);
    ctx_.markDirty();
}

void MenuView::close() {
    if (!isOpen()) return;
    param_ = -1;
    hover_ = -1;
    ctx_.markDirty();
}

int MenuView::labelCount() const {
    const ParamDesc* desc = specParam(ctx_.spec(), static_cast<std::uint32_t>(param_));
    return desc ? static_cast<int>(desc->labelCount) : 0;
}

Rect MenuView::panel() const {
    if (!isOpen()) return {};
    const Layout& layout = ctx_.layout();
    const int index = layout.cellIndexOf(static_cast<std::uint32_t>(param_));
    if (index < 0) return {};
    const Rect& c = layout.cellRects[static_cast<std::size_t>(index)];
    // Four labels give 4 × 20 + 8 = 88 units, with a 4-unit margin around the items.
    const double height = labelCount() * kItemHeight + 8.0;
    const double width = std::max(96.0, c.w - 10.0);
    // The anchor is the menu box's top: 34 below a full cell's top, 17 below a half cell's.
    const double anchor = c.h >= 95.0 ? c.y + 34.0 : c.y + 17.0;
    double top = anchor + 24.0;
    // The panel sits 24 below the anchor unless it would then end within 8 of the window's bottom;
    // in that case it sits above the box. It is never placed above the header's bottom at 70.
    if (top + height > ctx_.designHeight() - 8.0) top = anchor - 2.0 - height;
    top = std::max(top, kHeaderBottom);
    return {c.x + 5.0, top, width, height};
}

Rect MenuView::itemRect(const Rect& menu, int i) const {
    return {menu.x + 4.0, menu.y + 4.0 + kItemHeight * i, menu.w - 8.0, kItemHeight};
}

int MenuView::itemAt(double x, double y) const {
    const Rect menu = panel();
    for (int i = 0; i < labelCount(); ++i)
        if (itemRect(menu, i).contains(x, y)) return i;
    return -1;
}

int MenuView::currentIndex() const {
    // The value is rounded to the nearest index, and index 0 is the first label.
    return static_cast<int>(
        std::round(ctx_.delegate().guiParamValue(static_cast<std::uint32_t>(param_))));
}

void MenuView::step(int delta) {
    const int n = labelCount();
    if (n <= 0) return;
    const int current = currentIndex();
    // Stepping clamps at both ends instead of wrapping, so -1 on the first item changes nothing
    // and leaves hover_ alone.
    const int next = std::clamp(current + delta, 0, n - 1);
    if (next == current) return;
    setParamNow(ctx_.delegate(), ctx_.spec(), static_cast<std::uint32_t>(param_), next);
    hover_ = next;
}

void MenuView::paint(cairo_t* cr) {
    if (!isOpen()) return;
    const ParamDesc* desc = specParam(ctx_.spec(), static_cast<std::uint32_t>(param_));
    if (desc == nullptr) return;
    const Palette& pal = ctx_.spec().palette;
    const Rect menu = panel();
    roundedRect(cr, menu, 5.0);
    setColour(cr, pal.panelFill);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.0);
    setColour(cr, pal.accent, 0.5);
    cairo_stroke(cr);

    const int current = currentIndex();
    for (int i = 0; i < static_cast<int>(desc->labelCount); ++i) {
        const Rect item = itemRect(menu, i);
        if (i == hover_ || i == current) {
            roundedRect(cr, item, 3.0);
            setColour(cr, pal.accent, i == hover_ ? 0.2 : 0.1);
            cairo_fill(cr);
        }
        setColour(cr, (i == hover_ || i == current) ? pal.accent : pal.brightText);
        const char* label = desc->labels ? desc->labels[i] : nullptr;
        drawText(cr, item.x + 8.0, item.y + 14.0, label ? label : "", 10.0, i == current);
    }
}

PressResult MenuView::press(const Press& p) {
    if (!isOpen()) return PressResult::Ignored;
    // Button 4 steps to the previous item and 5 to the next. A left press inside the panel but
    // between items does not close it, and every press counts as handled while open.
    if (p.button == 4 || p.button == 5) {
        step(p.button == 4 ? -1 : 1);
    } else if (p.button == 1) {
        const int item = itemAt(p.x, p.y);
        if (item >= 0) {
            setParamNow(ctx_.delegate(), ctx_.spec(), static_cast<std::uint32_t>(param_), item);
            close();
        } else if (!panel().contains(p.x, p.y)) {
            close();
        }
    }
    return PressResult::Handled;
}

bool MenuView::hover(double x, double y) {
    if (!isOpen()) return false;
    const int item = itemAt(x, y);
    if (item != hover_) {
        hover_ = item;
        ctx_.markDirty();
    }
    return true;
}

bool MenuView::key(const Key& k) {
    if (!isOpen()) return false;
    // Any key other than up or down closes the menu, and a repaint is requested either way.
    switch (k.keysym) {
    case XK_Up:
    case XK_KP_Up:
        step(-1);
        break;
    case XK_Down:
    case XK_KP_Down:
        step(1);
        break;
    default:
        close();
        break;
    }
    ctx_.markDirty();
    return true;
}

void MenuView::dismiss(Dismiss why) {
    // Only another overlay or a layout change closes the menu; other reasons leave it open.
    if (why == Dismiss::OtherOverlay || why == Dismiss::LayoutChanged) close();
}

} // namespace plugincore
