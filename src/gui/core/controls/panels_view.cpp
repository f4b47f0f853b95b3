#include "gui/core/controls/panels_view.h"

#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>
#include <string>

#include "gui/core/controls/entry_view.h"
#include "gui/core/controls/menu_view.h"
#include "gui/core/window/gui_delegate.h"
#include "gui/core/window/layout.h"
#include "gui/core/window/window_spec.h"

namespace plugincore {

namespace {

constexpr double kPi = std::numbers::pi;
// Knobs: a 270 degree arc open at the bottom (angles as cairo counts them, clockwise from 3
// o'clock), a body inside it and a pointer from near the centre to the body's edge.
constexpr double kArcStart = 3.0 * kPi / 4.0;
constexpr double kArcSweep = 3.0 * kPi / 2.0;
constexpr double kArcTop = 3.0 * kPi / 2.0; // where the value arc of a range around zero starts
constexpr double kTrackRadius = 21.0;
constexpr double kArcWidth = 3.0;
constexpr double kBodyRadius = 16.0;
constexpr double kPointerFrom = 6.0; // the pointer's ends, from the centre
constexpr double kPointerTo = 14.0;
constexpr double kPointerWidth = 2.0;
constexpr double kKnobCentreY = 46.0;      // from the cell's top
constexpr double kActiveBodyOutline = 0.6; // the accent around the body under the pointer
// A range reaching below zero by more than a rounding error is drawn from the top.
constexpr double kBelowZero = -0.0001;

constexpr unsigned long kDoubleClickMs = 399;

// Cells: a full cell is at least kFullCellHeight high; a shorter one is half of a grid slot.
constexpr double kFullCellHeight = 95.0;
constexpr double kLineWidth = 1.0;
constexpr double kBoxHeight = 22.0; // the menu box and the value box
constexpr double kBoxRadius = 3.0;

// The label at the top of a cell: one line, or two set smaller, or one set smaller still when
// it has no space to break at.
constexpr double kLabelSize = 9.0;
constexpr double kTwoLineLabelSize = 8.0;
constexpr double kSqueezedLabelSize = 7.0;
constexpr double kLabelMargin = 6.0; // room a one-line label leaves in the cell's width
constexpr std::size_t kMaxLabelLength = 63;
constexpr double kLabelBaseline = 14.0;
constexpr double kFirstLineBaseline = 10.0;
constexpr double kSecondLineBaseline = 19.0;

// A menu box: kMenuInset in from the cell's sides, below the label (higher in a half cell).
constexpr double kMenuInset = 5.0;
constexpr double kMenuTop = 34.0;
constexpr double kHalfCellMenuTop = 17.0;
constexpr double kMenuTextBaseline = 15.0;
constexpr double kArrowZone = 18.0; // a press this near an end steps the value
// A menu box's arrows sit kArrowX in from its ends; its text keeps kArrowClearance clear of them.
constexpr double kArrowX = 9.0;
constexpr double kArrowWidth = 4.9;
constexpr double kArrowHeight = 7.0;
constexpr double kArrowClearance = 3.0;
constexpr double kArrowInset = kArrowX + kArrowWidth / 2.0 + kArrowClearance;
constexpr double kMenuTextSize = 10.0;

// The value box under a knob, where a click opens the entry, and the value's text in it.
constexpr double kValueInset = 6.0;
constexpr double kValueTop = 74.0;
constexpr double kValueBaseline = 86.0;
constexpr double kValueTextSize = 9.5;

// A panel: its frame and its title.
constexpr double kPanelRadius = 5.0;
constexpr double kTitleX = 10.0;
constexpr double kTitleBaseline = 16.0;
constexpr double kTitleSize = 10.0;
constexpr double kTitleAlpha = 0.85;

bool fullCell(const Rect& r) {
    return r.h >= kFullCellHeight;
}

Rect menuBox(const Rect& c) {
    return {c.x + kMenuInset, c.y + (fullCell(c) ? kMenuTop : kHalfCellMenuTop),
            c.w - 2.0 * kMenuInset, kBoxHeight};
}

double knobCentreX(const Rect& c) {
    return c.x + c.w / 2.0;
}

double knobCentreY(const Rect& c) {
    return c.y + kKnobCentreY;
}

// The pointer angle of a value: a 270 degree sweep open at the bottom.
double knobAngle(const ParamDesc& desc, double value) {
    const double span = desc.maxValue - desc.minValue;
    const double n = span > 0.0 ? std::clamp((value - desc.minValue) / span, 0.0, 1.0) : 0.0;
    return kArcStart + n * kArcSweep;
}

std::string upperLabel(const char* name) {
    std::string s;
    for (const char* c = name ? name : ""; *c != '\0' && s.size() < kMaxLabelLength; ++c)
        s.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(*c))));
    return s;
}

void drawLabel(cairo_t* cr, const Rect& r, const char* name) {
    const CellLabel label = cellLabel(cr, name, r.w);
    const double cx = r.x + r.w / 2.0;
    if (label.second.empty()) {
        drawText(cr, cx, r.y + kLabelBaseline, label.first, label.size, true, Align::Centre);
        return;
    }
    drawText(cr, cx, r.y + kFirstLineBaseline, label.first, label.size, true, Align::Centre);
    drawText(cr, cx, r.y + kSecondLineBaseline, label.second, label.size, true, Align::Centre);
}

void drawMenuBoxFrame(cairo_t* cr, const Palette& pal, const Rect& box, bool active) {
    roundedRect(cr, box, kBoxRadius);
    setColour(cr, pal.recessed);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, kLineWidth);
    setColour(cr, active ? pal.accent : pal.outline);
    cairo_stroke(cr);
    setColour(cr, pal.dimText);
    const double cy = box.y + kBoxHeight / 2.0;
    triangle(cr, box.x + kArrowX, cy, kArrowWidth, kArrowHeight, Pointing::Left);
    triangle(cr, box.right() - kArrowX, cy, kArrowWidth, kArrowHeight, Pointing::Right);
}

void drawKnobTrack(cairo_t* cr, const Palette& pal, const Rect& c) {
    cairo_new_path(cr);
    cairo_set_line_width(cr, kArcWidth);
    setColour(cr, pal.raised);
    cairo_arc(cr, knobCentreX(c), knobCentreY(c), kTrackRadius, kArcStart, kArcStart + kArcSweep);
    cairo_stroke(cr);
}

void drawKnobBody(cairo_t* cr, const Palette& pal, const Rect& c, bool active) {
    cairo_new_path(cr);
    cairo_arc(cr, knobCentreX(c), knobCentreY(c), kBodyRadius, 0.0, 2.0 * kPi);
    setColour(cr, pal.recessed);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, kLineWidth);
    if (active)
        setColour(cr, pal.accent, kActiveBodyOutline);
    else
        setColour(cr, pal.outline);
    cairo_stroke(cr);
}

// The value arc runs from the start of the sweep, or from the top for a range around zero, to
// the pointer; then the pointer itself.
void drawKnobValue(cairo_t* cr, const Palette& pal, const Rect& c, const ParamDesc& desc,
                   double value) {
    const double cx = knobCentreX(c);
    const double cy = knobCentreY(c);
    const double a = knobAngle(desc, value);
    cairo_new_path(cr);
    cairo_set_line_width(cr, kArcWidth);
    setColour(cr, pal.accent);
    if (desc.minValue >= kBelowZero)
        cairo_arc(cr, cx, cy, kTrackRadius, kArcStart, a);
    else if (a >= kArcTop)
        cairo_arc(cr, cx, cy, kTrackRadius, kArcTop, a);
    else
        cairo_arc_negative(cr, cx, cy, kTrackRadius, kArcTop, a);
    cairo_stroke(cr);

    cairo_set_line_width(cr, kPointerWidth);
    setColour(cr, pal.brightText);
    cairo_move_to(cr, cx + kPointerFrom * std::cos(a), cy + kPointerFrom * std::sin(a));
    cairo_line_to(cr, cx + kPointerTo * std::cos(a), cy + kPointerTo * std::sin(a));
    cairo_stroke(cr);
}

} // namespace

CellLabel cellLabel(cairo_t* cr, const char* name, double cellWidth) {
    const std::string label = upperLabel(name);
    if (textWidth(cr, label, kLabelSize, true) <= cellWidth - kLabelMargin)
        return {label, {}, kLabelSize};
    const std::size_t middle = label.size() / 2;
    const auto distance = [middle](std::size_t at) {
        return at > middle ? at - middle : middle - at;
    };
    std::size_t best = std::string::npos;
    for (std::size_t i = 0; i < label.size(); ++i)
        if (label[i] == ' ' && (best == std::string::npos || distance(i) < distance(best)))
            best = i;
    if (best == std::string::npos) return {label, {}, kSqueezedLabelSize};
    return {label.substr(0, best), label.substr(best + 1), kTwoLineLabelSize};
}

Rect valueBox(const Rect& cell) {
    return {cell.x + kValueInset, cell.y + kValueTop, cell.w - 2.0 * kValueInset, kBoxHeight};
}

PanelsView::PanelsView(WindowContext& ctx, MenuView& menu, EntryView& entry)
    : View(ctx), menu_(menu), entry_(entry) {}

void PanelsView::paintStatic(cairo_t* cr) {
    const Palette& pal = ctx_.spec().palette;
    for (const PlacedPanel& panel : ctx_.layout().panels) {
        roundedRect(cr, panel.rect, kPanelRadius);
        setColour(cr, pal.panelFill);
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, kLineWidth);
        setColour(cr, pal.outline);
        cairo_stroke(cr);
        setColour(cr, pal.accent, kTitleAlpha);
        drawText(cr, panel.rect.x + kTitleX, panel.rect.y + kTitleBaseline,
                 panel.spec->title ? panel.spec->title : "", kTitleSize, true);
    }
}

void PanelsView::drawCell(cairo_t* cr, const Rect& r, std::uint32_t param, bool active) {
    const WindowSpec& spec = ctx_.spec();
    const ParamDesc* desc = specParam(spec, param);
    if (desc == nullptr) return;
    const Palette& pal = spec.palette;
    // Its own ground: it is drawn into the frame when no layer could be made.
    cairo_rectangle(cr, r.x, r.y, r.w, r.h);
    setColour(cr, pal.panelFill);
    cairo_fill(cr);
    setColour(cr, active ? pal.brightText : pal.labelText);
    drawLabel(cr, r, desc->name);
    const double value = ctx_.delegate().guiParamValue(param);
    const std::string text = paramText(*desc, value);
    if (desc->kind == ParamKind::Enum) {
        const Rect box = menuBox(r);
        drawMenuBoxFrame(cr, pal, box, active);
        // A long label is set smaller rather than run into the arrows.
        const double room = box.w - 2.0 * kArrowInset;
        const double width = textWidth(cr, text, kMenuTextSize, false);
        const double size = width > room ? kMenuTextSize * room / width : kMenuTextSize;
        setColour(cr, pal.brightText);
        drawText(cr, box.x + box.w / 2.0, box.y + kMenuTextBaseline, text, size, false,
                 Align::Centre);
        return;
    }
    drawKnobTrack(cr, pal, r);
    drawKnobBody(cr, pal, r, active);
    drawKnobValue(cr, pal, r, *desc, value);
    if (ctx_.shared().entryParam == static_cast<int>(param)) return; // the entry shows it
    setColour(cr, active ? pal.accent : pal.brightText);
    drawText(cr, r.x + r.w / 2.0, r.y + kValueBaseline, text, kValueTextSize, false, Align::Centre);
}

// A cell's text follows from its value, so the value, the marks and the entry over it are all
// its layer's key needs; the layout and the scale are the layer's place.
void PanelsView::paint(cairo_t* cr) {
    const Layout& layout = ctx_.layout();
    const SharedState& shared = ctx_.shared();
    const Palette& pal = ctx_.spec().palette;
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    if (cells_.size() != layout.cells.size())
        cells_ = std::vector<CachedLayer>(layout.cells.size());
    for (std::size_t i = 0; i < layout.cells.size(); ++i) {
        const std::uint32_t param = layout.cells[i].param;
        const int id = static_cast<int>(param);
        const bool active = shared.hoverParam == id || shared.dragParam == id;
        LayerKey key;
        key.add(std::uint64_t{param}).add(ctx_.delegate().guiParamValue(param));
        key.add(std::uint64_t{active}).add(std::uint64_t{shared.entryParam == id});
        const Rect& r = layout.cellRects[i];
        drawCached(cells_[i], cr, key.value(), r, ctx_.scale(), [&](cairo_t* lc) {
            if (lc != cr) {
                // The layer's ground reaches the pixels the cell's edges only cut.
                setColour(lc, pal.panelFill);
                cairo_paint(lc);
            }
            drawCell(lc, r, param, active);
        });
    }
}

PressResult PanelsView::press(const Press& p) {
    const Layout& layout = ctx_.layout();
    const int hit = layout.cellAt(p.x, p.y);
    if (hit < 0) return PressResult::Ignored;
    const auto param = static_cast<std::uint32_t>(hit);
    const ParamDesc* desc = specParam(ctx_.spec(), param);
    if (desc == nullptr) return PressResult::Ignored;
    SharedState& shared = ctx_.shared();
    switch (p.button) {
    case 4:
    case 5:
        nudgeParam(ctx_.delegate(), ctx_.spec(), param, p.button == 4 ? 1 : -1, p.shift);
        return PressResult::Handled;
    case 3:
        resetParam(ctx_.delegate(), ctx_.spec(), param);
        shared.lastClickParam = -1;
        shared.lastClickTime = p.time;
        return PressResult::Handled;
    case 1:
        return leftPress(p, param,
                         layout.cellRects[static_cast<std::size_t>(layout.cellIndexOf(param))]);
    default:
        return PressResult::Ignored;
    }
}

PressResult PanelsView::leftPress(const Press& p, std::uint32_t param, const Rect& cell) {
    SharedState& shared = ctx_.shared();
    const bool doubleClick =
        shared.lastClickParam == static_cast<int>(param) &&
        static_cast<std::uint32_t>(p.time - shared.lastClickTime) <= kDoubleClickMs;
    shared.lastClickParam = static_cast<int>(param);
    shared.lastClickTime = p.time;

    const ParamDesc& desc = *specParam(ctx_.spec(), param);
    if (desc.kind == ParamKind::Enum) {
        const Rect box = menuBox(cell);
        if (p.x < box.x + kArrowZone)
            nudgeParam(ctx_.delegate(), ctx_.spec(), param, -1, false);
        else if (p.x > box.right() - kArrowZone)
            nudgeParam(ctx_.delegate(), ctx_.spec(), param, 1, false);
        else
            menu_.open(param, p.x, p.y);
        return PressResult::Handled;
    }
    if (doubleClick) {
        resetParam(ctx_.delegate(), ctx_.spec(), param);
        shared.lastClickParam = -1;
        return PressResult::Handled;
    }
    const Rect box = valueBox(cell);
    if (box.contains(p.x, p.y)) {
        entry_.open(param, box);
        return PressResult::Handled;
    }
    drag_.start(ctx_.delegate(), desc, p.y);
    shared.dragParam = static_cast<int>(param);
    return PressResult::Drag;
}

bool PanelsView::hover(double x, double y) {
    SharedState& shared = ctx_.shared();
    const int hit = ctx_.layout().cellAt(x, y);
    if (hit != shared.hoverParam) {
        shared.hoverParam = hit;
        ctx_.markDirty();
    }
    return false;
}

void PanelsView::leave() {
    SharedState& shared = ctx_.shared();
    if (shared.hoverParam < 0) return;
    shared.hoverParam = -1;
    ctx_.markDirty();
}

void PanelsView::dragTo(double x, double y, bool shift) {
    (void)x;
    drag_.moveTo(y, shift);
    ctx_.markDirty();
}

void PanelsView::dragEnd() {
    drag_.end();
    ctx_.shared().dragParam = -1;
    ctx_.markDirty();
}

} // namespace plugincore
