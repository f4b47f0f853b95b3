#pragma once

// The bank panel's four chain rows: CHAIN (the chain mode), REPEAT, LENGTH and TRIGGER, each a
// value box edited like a menu cell: the arrows at its ends step the value, the middle drags it,
// the wheel nudges it and the right button resets it. Every change is one undo step.
//
// The chain mode and the repeat count belong to the pattern on screen: the plug-in applies a
// value to whichever pattern it shows when the value arrives. A drag on them therefore ends as
// soon as another pattern comes on screen (a chain moving on), so one drag never writes two
// patterns.

#include <array>
#include <cstdint>
#include <functional>

#include "gui/core/controls/param_edit.h"
#include "gui/core/window/view.h"

namespace plugincore {

class PatternEditor;

class ChainRows {
public:
    ChainRows(WindowContext& ctx, PatternEditor& editor);

    // Places the rows from top, inside the bank area.
    void place(const Rect& area, double top);
    // The labels.
    void paintLabels(cairo_t* cr);
    // The value boxes, marked while the pointer at (px, py) is over one or it is dragged.
    void paint(cairo_t* cr, double px, double py);
    // A press on a value box; Ignored when p is on none.
    PressResult press(const Press& p);
    void dragTo(double y, bool shift);
    void dragEnd();
    // The parameter of the value box under the point, or -1.
    int paramAt(double x, double y) const;
    // The row being dragged, -1 for none.
    int dragged() const { return dragRow_; }

private:
    struct Row {
        const char* label;
        std::uint32_t id;
        bool perPattern;
        double top;
        Rect box;
    };

    bool shown(const Row& row) const;
    void change(const Row& row, const std::function<void()>& action);
    void finishDrag();

    WindowContext& ctx_;
    PatternEditor& editor_;
    std::array<Row, 4> rows_{};
    KnobDrag drag_;
    int dragRow_ = -1;
    int dragPattern_ = -1; // the pattern on screen when the drag began
    double dragBefore_ = 0.0;
};

} // namespace plugincore
