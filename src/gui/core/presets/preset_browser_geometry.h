#pragma once

// Where the parts of the preset browser sit, in design units, from the window's size and how many
// items and folders it shows. Drawing and hit-testing both read it.
//
// The panel is centred between the header and the bottom bar and grows with its content up to the
// room there; items lie in two columns of 26-high rows, the folders in a column to their left,
// the footer buttons along the bottom edge.

#include <algorithm>

#include "gui/core/window/draw.h"

namespace plugincore {

struct BrowserGeometry {
    static constexpr double kRowHeight = 26.0;
    static constexpr double kListTop = 40.0; // from the panel's top to the first row
    static constexpr double kFolderWidth = 176.0;
    static constexpr double kFooterButtonWidth = 108.0;
    static constexpr double kFooterButtonHeight = 22.0;

    Rect panel;
    int visibleRows = 1; // rows of items (and of folders) shown at once
    int itemRows = 0;    // rows the items need
    int folderRows = 1;  // All and the folders

    double listTop() const { return panel.y + kListTop; }
    double listBottom() const { return listTop() + kRowHeight * visibleRows; }
    // The slot'th shown folder row.
    Rect folderRow(int slot) const {
        return {panel.x + 14.0, listTop() + kRowHeight * slot, kFolderWidth, kRowHeight};
    }
    Rect folderColumn() const {
        return {panel.x + 14.0, listTop(), kFolderWidth, listBottom() - listTop()};
    }
    double separatorX() const { return panel.x + 192.0; }
    double itemWidth() const { return (panel.w - 232.0) / 2.0; }
    // The cell of the item in column col (0 or 1) of the shown row.
    Rect itemCell(int col, int row) const {
        return {panel.x + 204.0 + col * itemWidth(), listTop() + kRowHeight * row, itemWidth(),
                kRowHeight};
    }
    Rect footerButton(int i) const {
        return {panel.x + 14.0 + 116.0 * i, footerTop(), kFooterButtonWidth, kFooterButtonHeight};
    }
    double footerTop() const { return panel.bottom() - 28.0; }
    int maxScroll() const { return std::max(0, itemRows - visibleRows); }
    int maxFolderScroll() const { return std::max(0, folderRows - visibleRows); }
};

// baseWidth and designHeight are the window's (WindowSpec::baseWidth, the current design height).
inline BrowserGeometry browserGeometry(double baseWidth, double designHeight, int items,
                                       int folders) {
    BrowserGeometry g;
    g.itemRows = (items + 1) / 2;
    g.folderRows = folders + 1;
    const int rows = std::max(g.itemRows, g.folderRows);
    const double room = designHeight - 156.0;
    const double height = std::min(room, rows * BrowserGeometry::kRowHeight + 40.0 + 14.0 + 34.0);
    g.panel = {56.0, (room - height) / 2.0 + 86.0, baseWidth - 80.0, height};
    g.visibleRows = std::max(1, static_cast<int>((height - 54.0 - 34.0) / 26.0));
    return g;
}

} // namespace plugincore
