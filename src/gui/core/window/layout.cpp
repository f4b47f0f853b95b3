/*
 * Computes every position the editor uses from the WindowSpec alone. buildLayout stacks the basic
 * panel rows from kPanelTop, then the pattern area when there is one, then the bottom bar. The
 * remaining rows go below the bar, and only when the advanced view is open. layoutRow places one
 * row's panels side by side, and placeCells fills each panel's grid. Cells are appended to cells
 * and cellRects in step, so an index into one is valid in the other.
 */
#include "gui/core/window/layout.h"

#include <algorithm>

namespace plugincore {

namespace {

constexpr double kMargin = 16.0;
constexpr double kGap = 8.0;
constexpr double kPatternAreaHeight = 315.0;
constexpr double kBankWidth = 232.0;

// Places one panel's cells walking its ids; returns nothing, appends to the layout.
void placeCells(Layout& layout, const PanelSpec& panel, const Rect& at) {
    // A panel with no columns or no id table gets its frame but no cells.
    if (panel.columns <= 0 || panel.params == nullptr) return;
    int col = 0;
    int row = 0;
    bool upperPlaced = false;
    for (int i = 0; i < panel.paramCount; ++i) {
        if (col >= panel.columns) {
            col = 0;
            ++row;
        }
        const std::uint32_t raw = panel.params[i];
        const bool marked = (raw & kHalfCell) != 0;
        Cell cell;
        cell.param = raw & ~kHalfCell;
        cell.col = col;
        cell.row = row;
        // Marked ids pair up: the first of two consecutive marked ids takes the upper half of a
        // cell, and the next takes the lower half. A full cell resets the pairing.
        cell.half = !marked ? CellHalf::Full : (upperPlaced ? CellHalf::Lower : CellHalf::Upper);
        // Cells start 8 units in from the panel's left and 24 below its top. Column 2, row 1 of a
        // panel at (16, 74) lands at (192, 194), 84 by 96.
        Rect r{at.x + 8.0 + col * kCellWidth, at.y + 24.0 + row * kCellHeight,
               cell.span * kCellWidth, kCellHeight};
        if (cell.half != CellHalf::Full) r.h = kCellHeight / 2.0;
        if (cell.half == CellHalf::Lower) r.y += kCellHeight / 2.0;
        layout.cells.push_back(cell);
        layout.cellRects.push_back(r);

        // The upper half leaves col unchanged, so the lower half that follows shares its column.
        if (cell.half == CellHalf::Upper) {
            upperPlaced = true;
            continue;
        }
        upperPlaced = false;
        ++col;
        if (col >= panel.columns) {
            col = 0;
            ++row;
        }
    }
}

// Lays out one panel row from top; returns the top of the next row.
double layoutRow(Layout& layout, const WindowSpec& spec, int row, double top) {
    double x = kMargin;
    double height = 0.0;
    const int first = spec.rowStart[row];
    for (int i = first; i < first + spec.rowCount[row]; ++i) {
        // Indices outside the panel table are skipped, leaving no gap in the row.
        if (i < 0 || i >= spec.panelCount) continue;
        const PanelSpec& panel = spec.panels[i];
        // The extra 16 and 32 hold the 8-unit side pads and the 24-unit top plus 8 below that
        // placeCells assumes. Three columns by two rows gives 268 by 224.
        const Rect rect{x, top, panel.columns * kCellWidth + 16.0,
                        panel.gridRows * kCellHeight + 32.0};
        layout.panels.push_back({&panel, rect});
        placeCells(layout, panel, rect);
        x += rect.w + kGap;
        height = std::max(height, rect.h);
    }
    // A row with no valid panels still moves down by the gap.
    return top + height + kGap;
}

} // namespace

int Layout::cellAt(double x, double y) const {
    for (std::size_t i = 0; i < cellRects.size(); ++i)
        if (cellRects[i].contains(x, y)) return static_cast<int>(cells[i].param);
    return -1;
}

int Layout::cellIndexOf(std::uint32_t param) const {
    for (std::size_t i = 0; i < cells.size(); ++i)
        if (cells[i].param == param) return static_cast<int>(i);
    return -1;
}

Layout buildLayout(const WindowSpec& spec, bool advancedOpen) {
    Layout layout;
    const bool rowsGiven = spec.rowStart != nullptr && spec.rowCount != nullptr;
    // Without row tables, or with a negative total, there are no panel rows.
    const int rowTotal = rowsGiven ? std::max(spec.rowTotal, 0) : 0;
    // When the advanced view is offered, rows from advancedRow on are the advanced ones.
    const int basicRows = advancedOffered(spec) ? spec.advancedRow : rowTotal;

    double y = kPanelTop;
    for (int row = 0; row < basicRows; ++row)
        y = layoutRow(layout, spec, row, y);

    layout.hasPatternView = hasPatternView(spec);
    if (layout.hasPatternView) {
        const double base = spec.baseWidth;
        // With a bank, the sequence area gives up the bank's width plus a gap. For a base width of
        // 900 it is 660 wide, and the bank starts at x = 684.
        if (spec.patternCount >= 2) {
            layout.hasBank = true;
            layout.seqArea = {kMargin, y, base - kBankWidth - kGap, kPatternAreaHeight};
            layout.bankArea = {layout.seqArea.right() + kGap, y, kBankWidth, kPatternAreaHeight};
        } else {
            layout.seqArea = {kMargin, y, base, kPatternAreaHeight};
        }
        y += kPatternAreaHeight + kGap;
    }

    const double barY = y + 2.0;
    layout.barY = barY;
    layout.prevPreset = {78.0, barY, 26.0, kBarButtonHeight};
    layout.presetName = {108.0, barY, 300.0, kBarButtonHeight};
    layout.nextPreset = {412.0, barY, 26.0, kBarButtonHeight};
    layout.saveButton = {452.0, barY, 58.0, kBarButtonHeight};
    if (advancedOffered(spec)) layout.advancedButton = {518.0, barY, 104.0, kBarButtonHeight};
    layout.resetButton = {630.0, barY, 62.0, kBarButtonHeight};
    // 40 covers the bar's 2-unit drop, its 32-unit buttons and space below them.
    y += 40.0;

    if (advancedOpen && basicRows < rowTotal) {
        for (int row = basicRows; row < rowTotal; ++row)
            y = layoutRow(layout, spec, row, y);
    }
    layout.contentBottom = y - 2.0;
    return layout;
}

} // namespace plugincore
