/*
 * Draws and drives the preset controls of the bottom bar: the two stepping buttons, the name box
 * and SAVE, each placed by a rect from the window's Layout. A press is mapped to a button by
 * buttonAt, then either steps the shared PresetList, opens the browser or opens the save dialog.
 * idle polls the list against the plug-in at each tick and latches any change into changed_, which
 * needsPaint reports once and then clears. The hovered button is kept in the window's shared
 * state, and the name box and SAVE also stay lit while their overlay is open.
 */
#include "gui/core/presets/preset_bar_view.h"

#include <cairo.h>

#include <string>

#include "gui/core/presets/preset_browser_view.h"
#include "gui/core/presets/preset_list.h"
#include "gui/core/presets/save_dialog_view.h"
#include "gui/core/window/layout.h"
#include "gui/core/window/window_spec.h"

namespace plugincore {

namespace {

// Used both to measure the name and to draw it, so the elided width matches what is drawn.
constexpr double kNameSize = 13.0;
// Room kept free at either end of the name box, for the triangle on its right.
constexpr double kNameMargin = 24.0;

// fill_preserve keeps the rounded path after filling, so the stroke follows the same outline
// without rebuilding it.
void frame(cairo_t* cr, const Palette& pal, const Rect& r, const Colour& outline, double alpha) {
    roundedRect(cr, r, 4.0);
    setColour(cr, pal.panelFill);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.0);
    setColour(cr, outline, alpha);
    cairo_stroke(cr);
}

} // namespace

PresetBarView::PresetBarView(WindowContext& ctx, std::shared_ptr<PresetList> presets,
                             PresetBrowserView& browser, SaveDialogView& dialog)
    : View(ctx), presets_(std::move(presets)), browser_(browser), dialog_(dialog) {}

// d is usually ±1 from the buttons, but any offset wraps the same way.
void PresetBarView::stepPreset(int d) {
    const int n = static_cast<int>(presets_->size());
    if (n == 0) return;
    const int current = presets_->current();
    int target = 0;
    // An out-of-range or missing current preset makes next start at the first entry and previous
    // at the last.
    if (current < 0)
        target = d > 0 ? 0 : n - 1;
    else
        target = ((current + d) % n + n) % n;
    presets_->load(ctx_, target);
    ctx_.markDirty();
}

std::string PresetBarView::label() const {
    const GuiPreset* current = presets_->currentEntry();
    if (current == nullptr) return "Init";
    // Gives the unshortened text; paint builds the same string but elides the name to the box.
    return current->name + (presets_->edited() ? " *" : "");
}

void PresetBarView::idle() {
    // poll sits on the left of || so it runs at every tick even while a change is already pending;
    // the OR keeps that pending change until needsPaint consumes it.
    changed_ = presets_->poll(ctx_.delegate()) || changed_;
}

bool PresetBarView::needsPaint() {
    // Read and clear: each change asks for one repaint.
    const bool changed = changed_;
    changed_ = false;
    return changed;
}

void PresetBarView::paintStatic(cairo_t* cr) {
    setColour(cr, ctx_.spec().palette.dimText);
    drawText(cr, 16.0, ctx_.layout().barY + 21.0, "PRESET", 9.0, true);
}

void PresetBarView::paint(cairo_t* cr) {
    const Palette& pal = ctx_.spec().palette;
    const Layout& layout = ctx_.layout();
    const int hovered = ctx_.shared().hoverButton;

    // One pass for previous, one for next, sharing the frame and triangle drawing.
    for (const bool next : {false, true}) {
        const Rect& r = next ? layout.nextPreset : layout.prevPreset;
        const bool lit = hovered == (next ? kNextPresetButton : kPrevPresetButton);
        frame(cr, pal, r, lit ? pal.accent : pal.outline, lit ? 0.7 : 1.0);
        setColour(cr, lit ? pal.accent : pal.labelText);
        triangle(cr, r.x + r.w / 2.0, r.y + r.h / 2.0, 6.3, 9.0,
                 next ? Pointing::Right : Pointing::Left);
    }

    const Rect& box = layout.presetName;
    const bool boxLit = hovered == kPresetNameButton || browser_.isOpen();
    frame(cr, pal, box, boxLit ? pal.accent : pal.outline, 1.0);
    std::string label = "Init";
    if (const GuiPreset* current = presets_->currentEntry()) {
        const char* mark = presets_->edited() ? " *" : "";
        // The room is taken before eliding so " *" is never cut: a 200-wide box with a 12-wide
        // mark leaves 200 - 48 - 12 = 140 for the name.
        const double room = box.w - 2.0 * kNameMargin - textAdvance(cr, mark, kNameSize, true);
        label = elideText(cr, current->name, kNameSize, true, room) + mark;
    }
    setColour(cr, pal.accent);
    drawText(cr, box.x + box.w / 2.0, box.y + 21.0, label, kNameSize, true, Align::Centre);
    setColour(cr, pal.dimText);
    triangle(cr, box.right() - 12.0, box.y + box.h / 2.0, 7.0, 4.9, Pointing::Down);

    const Rect& save = layout.saveButton;
    const bool saveLit = hovered == kSavePresetButton || dialog_.isOpen();
    frame(cr, pal, save, saveLit ? pal.accent : pal.outline, saveLit ? 0.7 : 1.0);
    setColour(cr, saveLit ? pal.accent : pal.labelText);
    drawText(cr, save.x + save.w / 2.0, save.y + 20.0, "SAVE", 10.0, true, Align::Centre);
}

int PresetBarView::buttonAt(double x, double y) const {
    const Layout& layout = ctx_.layout();
    // Tested in this order; the first rect that holds the point wins.
    if (layout.prevPreset.contains(x, y)) return kPrevPresetButton;
    if (layout.nextPreset.contains(x, y)) return kNextPresetButton;
    if (layout.presetName.contains(x, y)) return kPresetNameButton;
    if (layout.saveButton.contains(x, y)) return kSavePresetButton;
    return kNoBarButton;
}

PressResult PresetBarView::press(const Press& p) {
    // Buttons 1 and 3 press the bar; the wheel passing over it changes nothing.
    if (!p.clicks()) return PressResult::Ignored;
    switch (buttonAt(p.x, p.y)) {
    case kPrevPresetButton:
        stepPreset(-1);
        break;
    case kNextPresetButton:
        stepPreset(1);
        break;
    case kPresetNameButton:
        browser_.open();
        break;
    case kSavePresetButton:
        dialog_.open();
        break;
    // Clicks on the bar outside the four buttons are left to other views.
    default:
        return PressResult::Ignored;
    }
    return PressResult::Handled;
}

bool PresetBarView::hover(double x, double y) {
    const int button = buttonAt(x, y);
    SharedState& shared = ctx_.shared();
    // Whether the hover id held now belongs to one of this view's four buttons, passed to
    // trackBarHover with the new button; a true result asks for a repaint.
    const bool mine =
        shared.hoverButton >= kPrevPresetButton && shared.hoverButton <= kSavePresetButton;
    if (trackBarHover(shared, button, mine)) ctx_.markDirty();
    return false;
}

void PresetBarView::leave() {
    // (-1, -1) lies above and left of the window, so buttonAt finds no button and the highlight is
    // cleared through the same path as a move.
    hover(-1.0, -1.0);
}

} // namespace plugincore
