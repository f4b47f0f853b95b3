/*
 * Computes the sequencer's layout from plain numbers: the grid's column count, scroll range and
 * column width, the hit tests that map a point to a step, note or lane, the scroll thumb, the
 * toolbar items placed right to left, and the header's status size. Nothing here draws; the header
 * is fitted against the toolbar's left edge, so the toolbar layout is made first.
 */
#include "gui/core/sequencer/seq_geometry.h"

#include <algorithm>
#include <cmath>

namespace plugincore {

namespace {

constexpr int kMostSteps = 128;

struct ToolSlot {
    double width;
    // Opens a new group: a wider gap with a separator before the item.
    bool newGroup;
};

// Right to left, in ToolItem order.
constexpr ToolSlot kToolSlots[kToolItemCount] = {
    {38.0, false}, {18.0, false}, {88.0, false}, {18.0, false}, {44.0, true},
    {42.0, true},  {22.0, true},  {22.0, false}, {18.0, true},  {44.0, false},
    {18.0, false}, {18.0, true},  {56.0, false}, {18.0, false},
};

} // namespace

SeqGrid SeqGrid::make(const Rect& area, int maxSteps, int length) {
    SeqGrid g;
    g.area = area;
    const int most = std::clamp(maxSteps, 1, kMostSteps);
    g.length = std::clamp(length, 1, most);
    // With maxSteps 64 and length 48 this gives 32 columns and a maxScroll of 16; with maxSteps 8
    // both length and columns drop to 8.
    g.columns = std::min(g.length <= 16 ? 16 : 32, most);
    g.maxScroll = std::max(0, g.length - g.columns);
    g.x0 = area.x + kLabelsWidth;
    // An area 702 wide leaves 640 for the columns: 40 per column at 16 columns, 20 at 32.
    g.cw = (area.w - (kLabelsWidth + kRightMargin)) / g.columns;
    g.top = area.y + 36.0;
    return g;
}

int SeqGrid::clampScroll(int scroll) const {
    return std::clamp(scroll, 0, maxScroll);
}

int SeqGrid::stepAt(double x, int scroll) const {
    // Guards the division below against an area too narrow for any column.
    if (cw <= 0.0) return -1;
    const double c = std::floor((x - x0) / cw);
    if (c < 0.0 || c >= columns) return -1;
    const int step = static_cast<int>(c) + clampScroll(scroll);
    // A step number of 128 or more reads as outside.
    return step < kMostSteps ? step : -1;
}

int SeqGrid::noteAt(double y) const {
    const double rows = top + kOctaveRow;
    if (y < rows || y >= rows + kNotesHeight) return -1;
    // Rows run from B downward: a point 20 below the octave row falls in row 1, which is note 10.
    return 11 - static_cast<int>(std::floor((y - rows) / kNoteRow));
}

int SeqGrid::laneAt(double y) const {
    const double lanes = top + kLanesTop;
    if (y < lanes || y >= lanes + kLaneCount * kLane) return -1;
    return static_cast<int>(std::floor((y - lanes) / kLane));
}

Rect SeqGrid::thumb(int scroll) const {
    const Rect t = track();
    // The thumb's share of the track is columns over length, at least 24 wide: a 640 track showing
    // 32 of 128 steps gives 160, and half the scroll range puts the thumb 240 in.
    const double w = std::max(24.0, t.w * std::min(1.0, static_cast<double>(columns) / length));
    const double x = maxScroll > 0
                         ? t.x + (t.w - w) * clampScroll(scroll) / static_cast<double>(maxScroll)
                         : t.x;
    return {x, t.y, w, t.h};
}

SeqToolbarLayout SeqToolbarLayout::make(const Rect& area) {
    SeqToolbarLayout bar;
    double cursor = area.x + area.w - 8.0;
    for (int i = 0; i < kToolItemCount; ++i) {
        const ToolSlot& slot = kToolSlots[i];
        if (i > 0) {
            if (slot.newGroup) {
                // Groups are 20 apart with the separator in the middle of the gap; items within a
                // group are 4 apart.
                cursor -= 20.0;
                // Five slots open a group, which fills the five separator places; the check stops
                // a longer table from writing past them.
                if (bar.separatorCount < static_cast<int>(bar.separators.size()))
                    bar.separators[static_cast<std::size_t>(bar.separatorCount++)] = cursor + 10.0;
            } else {
                cursor -= 4.0;
            }
        }
        cursor -= slot.width;
        bar.items[static_cast<std::size_t>(i)] = {cursor, area.y + 4.0, slot.width, 14.0};
    }
    return bar;
}

int SeqToolbarLayout::itemAt(double x, double y) const {
    for (int i = 0; i < kToolItemCount; ++i)
        if (items[static_cast<std::size_t>(i)].contains(x, y)) return i;
    return -1;
}

SeqHeaderLayout SeqHeaderLayout::make(cairo_t* cr, const Rect& area, double toolbarLeft,
                                      const std::string& title, const std::string& status) {
    SeqHeaderLayout h;
    h.titleX = area.x + 8.0;
    const double titleEnd = h.titleX + textAdvance(cr, title, kTitleSize, true);
    h.statusX = std::max(area.x + 84.0, titleEnd + kGap);
    const double room = toolbarLeft - kGap - h.statusX;
    const double width = textAdvance(cr, status, kStatusSize, false);
    // Shrinks in proportion to the room: a status 150 wide with 100 of room is set at size 6; no
    // room clamps to 0, and an empty status keeps the usual size.
    h.statusSize =
        width > room && width > 0.0 ? std::max(0.0, kStatusSize * room / width) : kStatusSize;
    return h;
}

} // namespace plugincore
