#pragma once

// Where the sequencer view's parts sit, in design units, computed from its area and the pattern
// length alone: the step grid with its rows, lanes and scroll bar, the toolbar along the top
// edge, and the header texts. Drawing and hit-testing both read it.

#include <array>
#include <string>

#include "gui/core/window/draw.h"

namespace plugincore {

// The step grid. Rows from the top: the step numbers, the octave row (26), twelve note rows of
// 15 with B at the top, a gap of 5, three flag lanes of 16 (slide, accent, vibrato), the scroll
// track (8).
struct SeqGrid {
    Rect area;
    int length = 1;   // steps that play
    int columns = 16; // steps on screen at once
    int maxScroll = 0;
    double x0 = 0.0; // left edge of the first column
    double cw = 0.0; // column width
    double top = 0.0;

    // The note names stand left of the columns; a margin keeps the columns off the right edge.
    static constexpr double kLabelsWidth = 54.0;
    static constexpr double kRightMargin = 8.0;
    static constexpr double kOctaveRow = 26.0;
    static constexpr double kNoteRow = 15.0;
    static constexpr double kNotesHeight = 12 * kNoteRow;
    static constexpr double kLaneGap = 5.0;
    static constexpr double kLane = 16.0;
    static constexpr double kLanesTop = kOctaveRow + kNotesHeight + kLaneGap; // 211
    static constexpr double kHeight = kLanesTop + 3 * kLane;                  // 259
    static constexpr int kLaneCount = 3;

    // maxSteps and length are clamped to 1..128; 16 columns up to 16 steps, else 32.
    static SeqGrid make(const Rect& area, int maxSteps, int length);

    int clampScroll(int scroll) const;
    double gridWidth() const { return cw * columns; }
    // The columns' whole width, computed without the column count: the same for 16 and 32.
    double fullWidth() const { return area.w - (kLabelsWidth + kRightMargin); }
    double columnX(int column) const { return x0 + column * cw; }
    // The step under x with the view scrolled to scroll, or -1 outside the columns or past 127.
    int stepAt(double x, int scroll) const;
    // The note of the row under y (0 = C at the bottom, 11 = B at the top), or -1.
    int noteAt(double y) const;
    // The flag lane under y (0 slide, 1 accent, 2 vibrato), or -1.
    int laneAt(double y) const;
    bool inOctaveRow(double y) const { return y >= top && y < top + kOctaveRow; }
    // The band under the grid that the scroll bar answers in (only while it scrolls).
    bool inScrollBand(double y) const { return y >= top + kHeight && y < top + kHeight + 14.0; }
    double noteRowTop(int note) const { return top + kOctaveRow + (11 - note) * kNoteRow; }
    double laneTop(int lane) const { return top + kLanesTop + lane * kLane; }
    Rect track() const { return {x0, top + kHeight + 2.0, gridWidth(), 8.0}; }
    Rect thumb(int scroll) const;
};

// The toolbar's items, placed from the right edge leftwards in this order.
enum class ToolItem : int {
    Generate,
    SeedUp,
    Seed,
    SeedDown,
    Map,
    Midi,
    RotateRight,
    RotateLeft,
    TransposeUp,
    TransposeCaption,
    TransposeDown,
    OctaveUp,
    Octave,
    OctaveDown,
};
inline constexpr int kToolItemCount = 14;

struct SeqToolbarLayout {
    std::array<Rect, kToolItemCount> items{};
    std::array<double, 5> separators{}; // x of the lines between groups
    int separatorCount = 0;

    static SeqToolbarLayout make(const Rect& area);
    const Rect& operator[](ToolItem item) const { return items[static_cast<int>(item)]; }
    // The item under the point, or -1.
    int itemAt(double x, double y) const;
    // The leftmost item's left edge: the header texts end before it.
    double left() const { return items[kToolItemCount - 1].x; }
};

// The header's title and status line. The title's width depends on the font, so the status
// starts after the title's measured end (never left of its usual place) and is set smaller when
// it would run into the toolbar.
struct SeqHeaderLayout {
    double titleX = 0.0;
    double statusX = 0.0;
    double statusSize = 9.0;

    static constexpr double kTitleSize = 9.5;
    static constexpr double kStatusSize = 9.0;
    static constexpr double kGap = 10.0;

    static SeqHeaderLayout make(cairo_t* cr, const Rect& area, double toolbarLeft,
                                const std::string& title, const std::string& status);
};

} // namespace plugincore
