/*
 * Turns pointer presses and drags on the step grid into edits of one pattern through the pattern
 * editor. A press picks the kind of drag (thumb, notes or flags) and records where it began;
 * dragTo then acts by that kind, and dragEnd closes the edit and clears the state. stepAt and
 * write work on the pattern index held in pattern_, which each press sets before it reads or
 * writes a step. For note drags, base_ keeps a packed copy of every step, so a slid phrase can
 * shrink and the steps it leaves get their old values back.
 */
#include "gui/core/sequencer/seq_grid_edit.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "gui/core/sequencer/pattern_editor.h"

namespace plugincore {

namespace {

// Matches the 128 entries of base_; write drops any step outside 0..127.
constexpr int kSteps = 128;
// Columns scrolled per wheel notch.
constexpr int kWheelSteps = 4;

// Lane 0 is slide, 1 is accent, and any other lane is vibrato. It returns a reference, so a caller
// can flip or set that field on its own copy of the step.
bool& flagOf(Step& s, int lane) {
    return lane == 0 ? s.slide : (lane == 1 ? s.accent : s.vibrato);
}

} // namespace

Step GridEdit::stepAt(int step) const {
    return editor_.patterns()->seqStep(pattern_, step);
}

void GridEdit::write(int step, const Step& s) {
    // Every write that lands marks the window dirty, so a drag repaints as it goes.
    if (step < 0 || step >= kSteps) return;
    editor_.patterns()->seqSetStep(pattern_, step, s);
    ctx_.markDirty();
}

PressResult GridEdit::press(const Press& p, const SeqGrid& g, int& scroll) {
    if (editor_.patterns() == nullptr) return PressResult::Ignored;
    // X11 reports wheel notches as buttons 4 (up) and 5 (down). For example, scroll 10 with button
    // 5 becomes 14, clamped to the grid's maximum scroll.
    if (p.button == 4 || p.button == 5) {
        if (g.maxScroll > 0) {
            scroll = g.clampScroll(scroll + (p.button == 4 ? -kWheelSteps : kWheelSteps));
            ctx_.markDirty();
        }
        return PressResult::Handled;
    }
    // A press in the scroll band is taken even when it starts no drag, so it never reaches the
    // rows.
    if (g.maxScroll > 0 && g.inScrollBand(p.y)) {
        if (p.button != 1) return PressResult::Handled;
        const Rect thumb = g.thumb(scroll);
        if (p.x >= thumb.x && p.x < thumb.right()) {
            kind_ = Kind::Thumb;
            grabOffset_ = p.x - thumb.x;
            return PressResult::Drag;
        }
        // A press beside the thumb pages one screenful toward the press.
        scroll = g.clampScroll(scroll + (p.x < thumb.x ? -g.columns : g.columns));
        ctx_.markDirty();
        return PressResult::Handled;
    }
    const int step = g.stepAt(p.x, scroll);
    if (step < 0) return PressResult::Handled;
    if (g.inOctaveRow(p.y)) {
        pressOctave(p, step, g);
        return PressResult::Handled;
    }
    if (const int note = g.noteAt(p.y); note >= 0) return pressNote(p, step, note);
    if (const int lane = g.laneAt(p.y); lane >= 0) return pressFlag(step, lane);
    return PressResult::Handled;
}

// The upper half of the box raises the octave, the lower half lowers it; the right button
// takes the mark away.
void GridEdit::pressOctave(const Press& p, int step, const SeqGrid& g) {
    // The comparison assumes the octave box starts at g.top, so the split is half the row's height
    // below it.
    const int change = p.y < g.top + SeqGrid::kOctaveRow / 2.0 ? 1 : -1;
    // editor_.edit passes in the pattern to change. pattern_ is set only for this callback, so
    // stepAt and write reach that pattern, and it is cleared afterwards.
    editor_.edit([&](int pattern) {
        pattern_ = pattern;
        Step s = stepAt(step);
        // A left press moves the octave within -2..2: an octave of 2 raised stays 2. Any other
        // button resets it to 0.
        s.octave = p.button == 1 ? std::clamp(s.octave + change, -2, 2) : 0;
        write(step, s);
    });
    pattern_ = -1;
}

PressResult GridEdit::pressNote(const Press& p, int step, int note) {
    // This edit stays open until dragEnd calls endEdit, so the whole drag is one undo step.
    pattern_ = editor_.beginEdit();
    Step s = stepAt(step);
    // A left press on a different note sets it. A left press on the note already there, or any
    // other button, erases the note and its slide.
    if (p.button == 1 && s.note != note) {
        s.note = note;
    } else {
        s.note = -1;
        s.slide = false;
    }
    // The copy is taken before the write, so base_ holds the pattern as it was at the press; the
    // pressed step is then stored as written.
    for (int i = 0; i < kSteps; ++i)
        base_[static_cast<std::size_t>(i)] = stepAt(i).pack();
    write(step, s);
    base_[static_cast<std::size_t>(step)] = s.pack();
    kind_ = Kind::Notes;
    // If the press erased, paintNote_ is -1 and the rest of the drag erases.
    paintNote_ = s.note;
    anchorStep_ = step;
    anchorNote_ = s.note;
    run_ = false;
    runLo_ = runHi_ = step;
    return PressResult::Drag;
}

PressResult GridEdit::pressFlag(int step, int lane) {
    pattern_ = editor_.beginEdit();
    Step s = stepAt(step);
    // flag_ keeps the value after the toggle. The drag then sets every step it passes to that
    // value instead of toggling each one.
    bool& flag = flagOf(s, lane);
    flag = !flag;
    write(step, s);
    kind_ = Kind::Flags;
    anchorStep_ = step;
    lane_ = lane;
    flag_ = flag;
    return PressResult::Drag;
}

void GridEdit::dragTo(double x, double y, const SeqGrid& g, int& scroll) {
    switch (kind_) {
    case Kind::None:
        return;
    case Kind::Thumb: {
        const Rect track = g.track();
        // The distance the thumb's left edge can travel along the track.
        const double room = track.w - g.thumb(scroll).w;
        // With no room the thumb cannot move, and the division below is never reached.
        if (room <= 0.0) return;
        // The thumb's left edge maps to scroll in proportion, rounded to the nearest. For example,
        // maxScroll 96, room 200 and an edge 50 px into the track give 24.
        const int next = g.clampScroll(
            static_cast<int>(std::floor(g.maxScroll * (x - grabOffset_ - track.x) / room + 0.5)));
        if (next != scroll) {
            scroll = next;
            ctx_.markDirty();
        }
        return;
    }
    case Kind::Notes: {
        const int step = g.stepAt(x, scroll);
        const int note = g.noteAt(y);
        if (step >= 0 && note >= 0) paintTo(step, note);
        return;
    }
    case Kind::Flags: {
        const int step = g.stepAt(x, scroll);
        if (step < 0) return;
        forEachPassed(step, [this](int i) {
            Step s = stepAt(i);
            // Steps already at the target value are skipped, so no write is made for them.
            if (flagOf(s, lane_) == flag_) return;
            flagOf(s, lane_) = flag_;
            write(i, s);
        });
        // The anchor follows the pointer, so the next motion covers only the columns after it.
        anchorStep_ = step;
        return;
    }
    }
}

// Motion reaches the drag once per tick: a quick stroke may jump columns, and the ones it
// passed over get the same treatment as the one it lands on.
void GridEdit::forEachPassed(int step, const std::function<void(int)>& fn) {
    // For example, anchor 3 and step 7 visit 4, 5, 6 and 7; anchor 3 and step 1 visit 2 and 1. The
    // anchor itself was dealt with earlier.
    if (step == anchorStep_) return;
    const int direction = step > anchorStep_ ? 1 : -1;
    for (int i = anchorStep_ + direction;; i += direction) {
        fn(i);
        if (i == step) break;
    }
}

void GridEdit::paintTo(int step, int note) {
    // Erased steps go into base_, so a later phrase that shrinks over them does not bring the old
    // notes back.
    if (paintNote_ < 0) {
        forEachPassed(step, [this](int i) {
            Step s = stepAt(i);
            s.note = -1;
            s.slide = false;
            write(i, s);
            base_[static_cast<std::size_t>(i)] = s.pack();
        });
        anchorStep_ = step;
        return;
    }
    // Moving to another note row freezes the current phrase and starts a new anchor here with the
    // new note. The step keeps its octave and flags.
    if (note != anchorNote_) {
        endRun();
        Step s = stepAt(step);
        s.note = note;
        write(step, s);
        base_[static_cast<std::size_t>(step)] = s.pack();
        anchorStep_ = step;
        anchorNote_ = note;
        runLo_ = runHi_ = step;
        return;
    }
    // Back on the anchor with a phrase drawn, the phrase shrinks to the anchor alone.
    if (step != anchorStep_ || run_) stretchRun(step);
}

// The phrase runs from the anchor to step: the anchor's note and octave on every step, each
// keeping its own accent and vibrato, slid into the next but for the last. Steps it covered
// before and covers no more get back what they held.
void GridEdit::stretchRun(int step) {
    const int lo = std::min(anchorStep_, step);
    const int hi = std::max(anchorStep_, step);
    // For example, a phrase of 4..9 pulled back to 6 writes steps 7..9 from base_.
    for (int i = runLo_; i <= runHi_; ++i)
        if (i < lo || i > hi) write(i, Step::unpack(base_[static_cast<std::size_t>(i)]));
    // The anchor's entry in base_ was stored as written when the phrase began, so it carries the
    // note and octave being drawn.
    const Step anchor = Step::unpack(base_[static_cast<std::size_t>(anchorStep_)]);
    run_ = lo != hi;
    runLo_ = lo;
    runHi_ = hi;
    // When the range collapses to the anchor, the anchor gets its stored value back, including its
    // own slide.
    if (!run_) {
        write(anchorStep_, anchor);
        return;
    }
    // For example, anchor 4 dragged to 7: steps 4, 5 and 6 slide into the next step, and step 7
    // does not.
    for (int i = lo; i <= hi; ++i) {
        Step s = Step::unpack(base_[static_cast<std::size_t>(i)]);
        s.note = anchor.note;
        s.octave = anchor.octave;
        s.slide = i != hi;
        write(i, s);
    }
}

// The phrase stays as drawn; what it wrote is now part of what the drag leaves behind.
void GridEdit::endRun() {
    // The phrase is copied into base_ as it stands, so the next phrase cannot undo it when it
    // shrinks.
    if (run_)
        for (int i = runLo_; i <= runHi_; ++i)
            base_[static_cast<std::size_t>(i)] = stepAt(i).pack();
    run_ = false;
}

void GridEdit::dragEnd() {
    // A thumb drag opened no edit, so only note and flag drags close one.
    if (kind_ == Kind::Notes || kind_ == Kind::Flags) editor_.endEdit();
    kind_ = Kind::None;
    run_ = false;
    pattern_ = -1;
    anchorStep_ = -1;
    ctx_.markDirty();
}

} // namespace plugincore
