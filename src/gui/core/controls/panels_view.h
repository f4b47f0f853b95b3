#pragma once

// The panels of parameter controls: each cell shows one parameter as a knob or a menu box, with
// its label and value. Cells are edited by dragging (Shift for fine steps), the wheel, a right
// click or double click (back to the default), a click on the value box (typed entry) and, for
// list parameters, the menu and the arrows at the ends of the box.
//
// Panel frames and titles change only with the layout and are drawn into the static layer. Each
// cell is drawn whole into a cached layer of its own, drawn again only when its value, its hover
// or drag mark or the typed entry over it changes, so a frame in which only other regions moved
// (the playhead, the ornament) copies the cells in.

#include <cstdint>
#include <string>
#include <vector>

#include "gui/core/controls/param_edit.h"
#include "gui/core/window/cached_layer.h"
#include "gui/core/window/view.h"

namespace plugincore {

class EntryView;
class MenuView;

class PanelsView final : public View {
public:
    PanelsView(WindowContext& ctx, MenuView& menu, EntryView& entry);

    void paintStatic(cairo_t* cr) override;
    void paint(cairo_t* cr) override;
    PressResult press(const Press& p) override;
    bool hover(double x, double y) override;
    void leave() override;
    void dragTo(double x, double y, bool shift) override;
    void dragEnd() override;

private:
    void drawCell(cairo_t* cr, const Rect& r, std::uint32_t param, bool active);
    PressResult leftPress(const Press& p, std::uint32_t param, const Rect& cell);

    MenuView& menu_;
    EntryView& entry_;
    KnobDrag drag_;
    std::vector<CachedLayer> cells_; // one per cell of the layout, in its order
};

// Where a control's value is typed: the box under a knob.
Rect valueBox(const Rect& cell);

// A cell's label: the name in capitals on one line at bold 9 when it fits the cell width less 6,
// else split at the space nearest its middle onto two lines at bold 8, or, without a space, on
// one line at bold 7.
struct CellLabel {
    std::string first;
    std::string second; // empty for one line
    double size = 9.0;
};
CellLabel cellLabel(cairo_t* cr, const char* name, double cellWidth);

} // namespace plugincore
