/*
 * Lays out, paints and edits four parameter rows as value boxes, sending each click and wheel
 * change through the pattern editor so it becomes one undo entry. A row is shown only while the
 * window spec defines its parameter. A left press in a box's middle starts a drag: press pins the
 * pattern through beginEdit, dragTo moves the value, and finishDrag records the whole drag as one
 * parameter change before ending the edit. place must run before painting or hit-testing, since
 * the boxes hold no area until then.
 */
#include "gui/core/sequencer/chain_rows.h"

#include <cairo.h>

#include "gui/core/sequencer/pattern_editor.h"
#include "gui/core/window/gui_delegate.h"
#include "gui/core/window/window_spec.h"

namespace plugincore {

namespace {

// Vertical distance between row tops: row r sits at top + 21 * r, so the fourth row is 63 below
// the first.
constexpr double kRowPitch = 21.0;
// Width at each end of a box where a left press steps the value instead of dragging it.
constexpr double kArrowZone = 18.0;

} // namespace

ChainRows::ChainRows(WindowContext& ctx, PatternEditor& editor) : ctx_(ctx), editor_(editor) {
    const WindowSpec& spec = ctx.spec();
    // The chain mode and repeat rows are per-pattern (true); length and trigger are global and are
    // recorded with pattern -1.
    rows_ = {{{"CHAIN", spec.chainModeParam, true, 0.0, {}},
              {"REPEAT", spec.chainRepeatParam, true, 0.0, {}},
              {"LENGTH", spec.chainLengthParam, false, 0.0, {}},
              {"TRIGGER", spec.triggerParam, false, 0.0, {}}}};
}

void ChainRows::place(const Rect& area, double top) {
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        Row& row = rows_[r];
        row.top = top + kRowPitch * static_cast<double>(r);
        // The box starts 58 right of the area's left edge and ends 8 before its right edge; its
        // label is drawn 50 left of the box, 8 into the area.
        row.box = {area.x + 58.0, row.top, area.w - 66.0, 18.0};
    }
}

bool ChainRows::shown(const Row& row) const {
    return specParam(ctx_.spec(), row.id) != nullptr;
}

void ChainRows::paintLabels(cairo_t* cr) {
    setColour(cr, ctx_.spec().palette.dimText);
    for (const Row& row : rows_)
        if (shown(row)) drawText(cr, row.box.x - 50.0, row.top + 12.0, row.label, 8.0, true);
}

void ChainRows::paint(cairo_t* cr, double px, double py) {
    const WindowSpec& spec = ctx_.spec();
    const Palette& pal = spec.palette;
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        const Row& row = rows_[r];
        const ParamDesc* desc = specParam(spec, row.id);
        if (desc == nullptr) continue;
        // A box stays marked through its drag even after the pointer leaves it.
        const bool active = row.box.contains(px, py) || dragRow_ == static_cast<int>(r);
        roundedRect(cr, row.box, 3.0);
        setColour(cr, pal.recessed);
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 1.0);
        setColour(cr, active ? pal.accent : pal.outline, active ? 0.7 : 1.0);
        cairo_stroke(cr);
        setColour(cr, pal.dimText);
        const double cy = row.box.y + row.box.h / 2.0;
        triangle(cr, row.box.x + 9.0, cy, 4.9, 7.0, Pointing::Left);
        triangle(cr, row.box.right() - 9.0, cy, 4.9, 7.0, Pointing::Right);
        setColour(cr, pal.brightText);
        drawText(cr, row.box.x + row.box.w / 2.0, row.top + 12.0,
                 paramText(*desc, ctx_.delegate().guiParamValue(row.id)), 9.5, false,
                 Align::Centre);
    }
}

int ChainRows::paramAt(double x, double y) const {
    for (const Row& row : rows_)
        if (shown(row) && row.box.contains(x, y)) return static_cast<int>(row.id);
    return -1;
}

// One press's change of a row, recorded for undo.
void ChainRows::change(const Row& row, const std::function<void()>& action) {
    // editParam reads the value before and after action and commits both as one history entry;
    // without a pattern view it returns at once and action never runs.
    editor_.editParam(row.id, row.perPattern, action);
    ctx_.markDirty();
}

PressResult ChainRows::press(const Press& p) {
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        const Row& row = rows_[r];
        if (!shown(row) || !row.box.contains(p.x, p.y)) continue;
        GuiDelegate& delegate = ctx_.delegate();
        const WindowSpec& spec = ctx_.spec();
        const std::uint32_t id = row.id;
        switch (p.button) {
        case 3:
            change(row, [&] { resetParam(delegate, spec, id); });
            return PressResult::Handled;
        case 4:
        case 5:
            // Button 4 steps the value up by one, button 5 down by one.
            change(row, [&] { nudgeParam(delegate, spec, id, p.button == 4 ? 1 : -1, false); });
            return PressResult::Handled;
        case 1:
            // With a box at x 100 and width 120, a press left of 118 steps down and one right of
            // 202 steps up; anything between starts a drag.
            if (p.x < row.box.x + kArrowZone || p.x > row.box.right() - kArrowZone) {
                const int direction = p.x < row.box.x + kArrowZone ? -1 : 1;
                change(row, [&] { nudgeParam(delegate, spec, id, direction, false); });
                return PressResult::Handled;
            }
            dragRow_ = static_cast<int>(r);
            dragBefore_ = delegate.guiParamValue(id);
            // Pins the pattern on screen and opens a history edit that stays open until
            // finishDrag; the returned pattern is kept so dragTo can tell when another comes on
            // screen.
            dragPattern_ = editor_.beginEdit();
            // specParam is non-null here because shown() passed for this row.
            drag_.start(delegate, *specParam(spec, id), p.y);
            return PressResult::Drag;
        // Other buttons are consumed without changing anything.
        default:
            return PressResult::Handled;
        }
    }
    return PressResult::Ignored;
}

void ChainRows::dragTo(double y, bool shift) {
    if (dragRow_ < 0 || !drag_.active()) return;
    const Row& row = rows_[static_cast<std::size_t>(dragRow_)];
    // Compares against the plug-in's own shown pattern rather than the editor's pinned one, so a
    // chain moving on ends the drag; global rows keep dragging.
    if (row.perPattern && editor_.patterns()->seqShownPattern() != dragPattern_) {
        finishDrag();
        return;
    }
    drag_.moveTo(y, shift);
    ctx_.markDirty();
}

void ChainRows::finishDrag() {
    // The guard makes a second call do nothing, so dragEnd after a drag that dragTo already ended
    // is harmless.
    if (dragRow_ < 0 || !drag_.active()) return;
    const Row& row = rows_[static_cast<std::size_t>(dragRow_)];
    const double after = drag_.value();
    drag_.end();
    // Noted before endEdit, because the commit inside endEdit closes the edit and a later note
    // would be ignored.
    editor_.history().noteParam(row.id, row.perPattern ? dragPattern_ : -1, dragBefore_, after);
    editor_.endEdit();
    dragRow_ = -1;
    ctx_.markDirty();
}

void ChainRows::dragEnd() {
    finishDrag();
}

} // namespace plugincore
