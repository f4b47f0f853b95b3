#pragma once

// The sequencer view and the pattern bank as the tests reach them: where each step, row, lane,
// toolbar button, pattern button and chain row sits in the instrument's editor (in design units,
// from the same layout the window uses), and the gestures a user makes on them.
//
// The cases that use it are tables of (gesture, expected pattern); they drive whatever window
// the rig holds, so the same tables can run against the editor of the built plug-in once it is
// hosted in the tests.

#include <cstdint>
#include <memory>

#include "gui/core/sequencer/bank_view.h"
#include "gui/core/sequencer/seq_geometry.h"
#include "gui/window_rig.h"
#include "pattern/steps.h"

namespace gui_test {

using Point = WindowRig::Point;

// Where things are, for a pattern length and a scroll position.
class SeqTargets {
public:
    explicit SeqTargets(const plugincore::WindowSpec& spec, int length = 16);

    // The middle of a note's cell, of the octave box's upper or lower half, of a flag square.
    Point note(int step, int note, int scroll = 0) const;
    Point octave(int step, bool upper, int scroll = 0) const;
    Point lane(int step, int lane, int scroll = 0) const;
    Point stepNumber(int step, int scroll = 0) const;
    Point thumb(int scroll) const;
    // A point of the scroll track at a fraction of its width.
    Point track(double fraction) const;
    Point tool(plugincore::ToolItem item) const;

    Point pattern(int i) const;
    Point del() const { return middle(bank_.del); }
    Point copy() const { return middle(bank_.copy); }
    Point paste() const { return middle(bank_.paste); }
    Point prev() const { return middle(bank_.prev); }
    Point next() const { return middle(bank_.next); }
    // A chain row's value box: at its left arrow (-1), its middle (0) or its right arrow (1).
    Point chain(int row, int where) const;

    const plugincore::SeqGrid& grid() const { return grid_; }

private:
    static Point middle(const plugincore::Rect& r) { return {r.x + r.w / 2.0, r.y + r.h / 2.0}; }

    plugincore::SeqGrid grid_;
    plugincore::SeqToolbarLayout toolbar_;
    plugincore::BankGeometry bank_;
};

// An editor over a real bank, with the gestures of the tables.
class SeqRig {
public:
    explicit SeqRig(double scale = 1.0);

    WindowRig& window() { return *rig_; }
    BankPatterns& bank() { return *rig_->bank; }
    FakeDelegate& delegate() { return rig_->delegate; }
    // The targets for the pattern length now set.
    SeqTargets at() const;

    void setLength(int steps);
    void select(int pattern); // the pattern parameter, as the host would set it
    void setMode(int mode);   // 0 MIDI, 1 Sequencer, 2 Live

    void click(const Point& p, int button = 1);
    // Press at from, move through the points (one tick each), release.
    void drag(const Point& from, std::initializer_list<Point> through, int button = 1);
    void press(const Point& p, int button = 1);
    void moveTo(const Point& p);
    void release(int button = 1);
    void undo();
    void redo(bool withY = false);

private:
    std::unique_ptr<WindowRig> rig_;
};

} // namespace gui_test
