/*
 * Turns the editor's layout into pointer targets and drives a WindowRig with the user's gestures.
 * SeqTargets calls buildLayout with the window's spec, as the window does, then builds the grid
 * for one length, the toolbar and the bank geometry. Each target is a rect's middle or a fixed
 * offset inside one. SeqRig owns a WindowRig with a real bank: parameters go through its delegate,
 * and every move, press and release settles the window so the next step sees the result.
 */
#include "gui/seq_view_rig.h"

#include <X11/keysym.h>

#include "gui/core/window/layout.h"
#include "params/param_table.h"

namespace gui_test {

using plugincore::ToolItem;

// The targets are a snapshot for one length. Targets made before a length change keep the old
// column count.
SeqTargets::SeqTargets(const plugincore::WindowSpec& spec, int length) {
    const plugincore::Layout layout = plugincore::buildLayout(spec, false);
    grid_ = plugincore::SeqGrid::make(layout.seqArea, spec.maxSteps, length);
    toolbar_ = plugincore::SeqToolbarLayout::make(layout.seqArea);
    bank_ = plugincore::BankGeometry::make(layout.bankArea, spec.patternCount);
}

// The step is taken relative to the scroll, so a step off the visible page lands outside the grid.
Point SeqTargets::note(int step, int n, int scroll) const {
    return {grid_.columnX(step - scroll) + grid_.cw / 2.0,
            grid_.noteRowTop(n) + plugincore::SeqGrid::kNoteRow / 2.0};
}

// With the octave row spanning 26 units from the grid top, 7 and 19 fall in its upper and lower
// halves.
Point SeqTargets::octave(int step, bool upper, int scroll) const {
    return {grid_.columnX(step - scroll) + grid_.cw / 2.0, grid_.top + (upper ? 7.0 : 19.0)};
}

Point SeqTargets::lane(int step, int l, int scroll) const {
    return {grid_.columnX(step - scroll) + grid_.cw / 2.0, grid_.laneTop(l) + 8.0};
}

Point SeqTargets::stepNumber(int step, int scroll) const {
    return {grid_.columnX(step - scroll) + grid_.cw / 2.0, grid_.top - 6.0};
}

Point SeqTargets::thumb(int scroll) const {
    return middle(grid_.thumb(scroll));
}

// Fraction 0 is the track's left end and 1 its right end. Clicking at 0.99 lands beside a thumb at
// scroll 0.
Point SeqTargets::track(double fraction) const {
    const plugincore::Rect t = grid_.track();
    return {t.x + t.w * fraction, t.y + t.h / 2.0};
}

Point SeqTargets::tool(ToolItem item) const {
    return middle(toolbar_[item]);
}

Point SeqTargets::pattern(int i) const {
    return middle(bank_.button(i));
}

// Chain rows are 21 apart, and 9 below a row's top is its middle. The value box spans from 58
// inside the bank's left edge to 8 inside its right edge, with each arrow 6 in from an end. Row 0
// with chainTop 566 is at y 575.
Point SeqTargets::chain(int row, int where) const {
    const double y = bank_.chainTop + 21.0 * row + 9.0;
    const double left = bank_.area.x + 58.0;
    const double right = bank_.area.right() - 8.0;
    if (where < 0) return {left + 6.0, y};
    if (where > 0) return {right - 6.0, y};
    return {(left + right) / 2.0, y};
}

SeqRig::SeqRig(double scale) : rig_(std::make_unique<WindowRig>(WindowRig::WithBank{}, scale)) {}

SeqTargets SeqRig::at() const {
    // This reads the bank's current length, so call it again after setLength.
    return SeqTargets(rig_->spec(), rig_->bank->seqLength());
}

void SeqRig::setLength(int steps) {
    rig_->delegate.set(mirzobaltek::kParamSeqSteps, steps);
    rig_->settle();
}

void SeqRig::select(int pattern) {
    // The pattern parameter counts from 1, so select(0) sets 1.0.
    rig_->delegate.set(mirzobaltek::kParamPattern, pattern + 1.0);
    rig_->settle();
}

void SeqRig::setMode(int mode) {
    rig_->delegate.set(mirzobaltek::kParamMode, mode);
    rig_->settle();
}

void SeqRig::click(const Point& p, int button) {
    rig_->click(p.x, p.y, button);
}

void SeqRig::press(const Point& p, int button) {
    // The pointer is moved and settled first, so the window sees it over the target before the
    // button goes down.
    rig_->moveTo(p.x, p.y);
    rig_->settle();
    rig_->press(button);
    rig_->settle();
}

void SeqRig::moveTo(const Point& p) {
    rig_->moveTo(p.x, p.y);
    rig_->settle();
}

void SeqRig::release(int button) {
    rig_->release(button);
    rig_->settle();
}

// Each through point is one separate move and settle, one tick of the drag.
void SeqRig::drag(const Point& from, std::initializer_list<Point> through, int button) {
    press(from, button);
    for (const Point& p : through)
        moveTo(p);
    release(button);
}

void SeqRig::undo() {
    // Control is held for the Z key only and released before the window settles.
    rig_->holdControl(true);
    rig_->key(XK_z);
    rig_->holdControl(false);
    rig_->settle();
}

// Redo is Ctrl+Shift+Z by default, or Ctrl+Y when withY is set. The modifiers are released in
// reverse order.
void SeqRig::redo(bool withY) {
    rig_->holdControl(true);
    if (!withY) rig_->holdShift(true);
    rig_->key(withY ? XK_y : XK_z);
    if (!withY) rig_->holdShift(false);
    rig_->holdControl(false);
    rig_->settle();
}

} // namespace gui_test
