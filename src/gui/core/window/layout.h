#pragma once

// The editor's layout: where every panel, cell, pattern region and bottom-bar button sits, in
// design units, computed from the WindowSpec alone. Rebuilt from scratch whenever the view
// changes between basic and advanced; nothing moves otherwise. Drawing and hit-testing both read
// it, neither computes positions of its own.

#include <cstdint>
#include <vector>

#include "gui/core/window/draw.h"
#include "gui/core/window/window_spec.h"

namespace plugincore {

enum class CellHalf : int { Full = 0, Upper = 1, Lower = 2 };

struct Cell {
    std::uint32_t param = 0;
    int col = 0;
    int row = 0;
    int span = 1;
    CellHalf half = CellHalf::Full;
};

struct PlacedPanel {
    const PanelSpec* spec = nullptr;
    Rect rect;
};

struct Layout {
    std::vector<PlacedPanel> panels;
    std::vector<Cell> cells;
    std::vector<Rect> cellRects; // one per cell, same order

    bool hasPatternView = false;
    bool hasBank = false;
    Rect seqArea;
    Rect bankArea;

    double barY = 0.0;
    Rect prevPreset;
    Rect presetName;
    Rect nextPreset;
    Rect saveButton;
    Rect advancedButton; // all zero when the advanced view is not offered
    Rect resetButton;
    double contentBottom = 0.0;

    // The parameter of the first cell containing the point, or -1.
    int cellAt(double x, double y) const;
    // The index of param's cell, or -1 when it has none in this view.
    int cellIndexOf(std::uint32_t param) const;
};

inline constexpr double kPanelTop = 74.0;
inline constexpr double kCellWidth = 84.0;
inline constexpr double kCellHeight = 96.0;
inline constexpr double kBarButtonHeight = 32.0;

Layout buildLayout(const WindowSpec& spec, bool advancedOpen);

} // namespace plugincore
