#pragma once

// Editing in the sequencer's step grid with the pointer: a press on a note row sets or erases
// that note, on the octave row moves the step's octave, on a flag lane toggles the flag; a drag
// goes on painting or erasing notes, or setting the flag, along the way. Dragging along the row
// of the note just set draws one slid phrase from it to the pointer, which follows the pointer
// both ways: steps the phrase leaves again get back what they held before. The scroll bar's
// thumb is dragged, and a press beside it pages.
//
// A drag writes the pattern that was on screen at its press and is one undo step.

#include <array>
#include <cstdint>
#include <functional>

#include "gui/core/sequencer/seq_geometry.h"
#include "gui/core/window/view.h"
#include "pattern/core/step.h"

namespace plugincore {

class PatternEditor;

class GridEdit {
public:
    GridEdit(WindowContext& ctx, PatternEditor& editor) : ctx_(ctx), editor_(editor) {}

    // A press in the sequencer area off the toolbar. scroll is the view's, moved by the wheel,
    // the scroll bar and its thumb.
    PressResult press(const Press& p, const SeqGrid& grid, int& scroll);
    void dragTo(double x, double y, const SeqGrid& grid, int& scroll);
    void dragEnd();
    // A grid or thumb drag runs: the view then does not follow the playhead.
    bool dragging() const { return kind_ != Kind::None; }

private:
    enum class Kind { None, Thumb, Notes, Flags };

    void pressOctave(const Press& p, int step, const SeqGrid& g);
    PressResult pressNote(const Press& p, int step, int note);
    PressResult pressFlag(int step, int lane);
    void forEachPassed(int step, const std::function<void(int)>& fn);
    void paintTo(int step, int note);
    void stretchRun(int step);
    void endRun();
    Step stepAt(int step) const;
    void write(int step, const Step& s);

    WindowContext& ctx_;
    PatternEditor& editor_;
    Kind kind_ = Kind::None;
    int pattern_ = -1;
    double grabOffset_ = 0.0; // pointer x minus the thumb's left edge

    int paintNote_ = -1;  // the note a note drag paints, -1 erasing
    int anchorStep_ = -1; // the step the drag was at last (a phrase's first step)
    int anchorNote_ = -1;
    bool run_ = false;
    int runLo_ = 0;
    int runHi_ = 0;
    int lane_ = 0;
    bool flag_ = false;
    // What each step holds apart from the phrase being drawn: the pattern at the press with
    // everything else the drag wrote. A step the phrase leaves gets its value back from here.
    std::array<std::uint16_t, 128> base_{};
};

} // namespace plugincore
