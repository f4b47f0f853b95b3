#include "gui/core/sequencer/seq_grid.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "gui/core/sequencer/pattern_access.h"

namespace plugincore {

namespace {

constexpr int kSteps = 128;
constexpr int kMostColumns = 32;
constexpr int kNotes = 12;
constexpr int kStepsPerBeat = 4; // the step numbers of beats stand out
constexpr Colour kOctaveDown{0.961, 0.549, 0.129};
constexpr double kLineWidth = 1.0;
constexpr double kTextSize = 8.0;

// The step numbers above the grid.
constexpr double kNumberBaseline = 32.0; // from the sequencer area's top
constexpr double kNumberSize = 8.5;

// The labels left of the grid, right-aligned kLabelGap before the columns; baselines from the
// top of their row.
constexpr double kLabelGap = 6.0;
constexpr double kOctaveLabelBaseline = 17.0;
constexpr double kNoteLabelBaseline = 11.5;
constexpr double kLaneLabelBaseline = 11.0;

// Shades of the background over the grid: behind the black keys' rows, over the steps past the
// pattern's end.
constexpr double kBlackKeyShade = 0.5;
constexpr double kPastEndShade = 0.55;

// The octave boxes: a box per column in the octave row, at most kOctaveBoxWidth wide and
// kOctaveBoxMargin narrower than the column, with a middle line; a mark hangs from its top for
// octaves up and stands on its bottom for octaves down, taller for two octaves.
constexpr double kOctaveBoxTop = 3.0; // in the octave row
constexpr double kOctaveBoxHeight = 20.0;
constexpr double kOctaveBoxWidth = 22.0;
constexpr double kOctaveBoxMargin = 6.0;
constexpr double kOctaveBoxMiddle = kOctaveBoxHeight / 2.0;
constexpr double kMiddleLineAlpha = 0.7;
constexpr double kOneOctaveMark = 8.5;
constexpr double kTwoOctaveMark = 12.4;
constexpr double kMarkInset = 1.5;

// A note's bar: kNoteInset in from its columns' edges, kNoteBarTop down its row.
constexpr double kNoteInset = 2.0;
constexpr double kNoteBarTop = 1.5;
constexpr double kNoteBarHeight = 12.0;
// Its alpha: dim past the pattern's end, full when accented.
constexpr double kPastEndNote = 0.28;
constexpr double kAccentedNote = 1.0;
constexpr double kPlainNote = 0.62;

// A flag's square, centred in its column, kFlagTop down its lane. A set flag drops the empty
// square's outline: it is drawn grown by half the outline's width.
constexpr double kFlagSize = 10.0;
constexpr double kFlagTop = 3.0;
constexpr double kHalfOutline = kLineWidth / 2.0;

constexpr double kSmallRadius = 2.0; // notes and flags
constexpr double kRadius = 3.0;      // octave boxes and the scroll bar
constexpr double kTrackAlpha = 0.08; // the scroll track, a faint bright band
constexpr const char* kNoteNames[kNotes] = {"C",  "C#", "D",  "D#", "E",  "F",
                                            "F#", "G",  "G#", "A",  "A#", "B"};
constexpr const char* kLaneNames[3] = {"SLIDE", "ACCENT", "VIB"};

bool blackKey(int note) {
    return note == 1 || note == 3 || note == 6 || note == 8 || note == 10;
}

// The visible steps and the one before the first, which decides whether the first is tied.
struct Visible {
    std::array<Step, kMostColumns + 1> steps{};
    int first = 0;
    int count = 0;

    const Step& at(int column) const { return steps[static_cast<std::size_t>(column + 1)]; }
};

Visible readVisible(PatternAccess& pa, const SeqGrid& g, const GridFrame& f) {
    Visible v;
    v.first = g.clampScroll(f.scroll);
    v.count = std::min(g.columns, kSteps - v.first);
    v.steps[0] = v.first > 0 ? pa.seqStep(f.pattern, v.first - 1) : Step{};
    for (int c = 0; c < v.count; ++c)
        v.steps[static_cast<std::size_t>(c + 1)] = pa.seqStep(f.pattern, v.first + c);
    return v;
}

void drawStepNumbers(cairo_t* cr, const Palette& pal, const SeqGrid& g, const Visible& v) {
    char text[16];
    for (const bool beat : {true, false}) {
        setColour(cr, beat ? pal.labelText : pal.dimText);
        for (int c = 0; c < v.count; ++c) {
            const int step = v.first + c;
            if ((step % kStepsPerBeat == 0 && step < g.length) != beat) continue;
            std::snprintf(text, sizeof text, "%d", step + 1);
            drawText(cr, g.columnX(c) + g.cw / 2.0, g.area.y + kNumberBaseline, text, kNumberSize,
                     beat, Align::Centre);
        }
    }
}

void drawColumns(cairo_t* cr, const Palette& pal, const SeqGrid& g, const Visible& v) {
    const double bottom = g.top + SeqGrid::kHeight;
    cairo_set_line_width(cr, kLineWidth);
    setColour(cr, pal.outline);
    for (int c = 0; c <= g.columns; ++c) {
        cairo_move_to(cr, g.columnX(c), g.top);
        cairo_line_to(cr, g.columnX(c), bottom);
    }
    cairo_stroke(cr);
    const int firstPast = std::max(0, g.length - v.first);
    if (firstPast < g.columns) {
        cairo_rectangle(cr, g.columnX(firstPast), g.top, (g.columns - firstPast) * g.cw,
                        SeqGrid::kHeight);
        setColour(cr, pal.backgroundBottom, kPastEndShade);
        cairo_fill(cr);
    }
}

double octaveBoxWidth(const SeqGrid& g) {
    return std::min(g.cw - kOctaveBoxMargin, kOctaveBoxWidth);
}

void drawOctaveBoxes(cairo_t* cr, const Palette& pal, const SeqGrid& g, int count) {
    const double w = octaveBoxWidth(g);
    const double y = g.top + kOctaveBoxTop;
    for (int c = 0; c < count; ++c)
        roundedRect(cr, g.columnX(c) + (g.cw - w) / 2.0, y, w, kOctaveBoxHeight, kRadius);
    setColour(cr, pal.recessed);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, kLineWidth);
    setColour(cr, pal.outline);
    cairo_stroke(cr);
    setColour(cr, pal.outline, kMiddleLineAlpha);
    for (int c = 0; c < count; ++c) {
        cairo_move_to(cr, g.columnX(c) + (g.cw - w) / 2.0, y + kOctaveBoxMiddle);
        cairo_rel_line_to(cr, w, 0.0);
    }
    cairo_stroke(cr);
}

// The octave marks: up hanging from the top of the box, down standing on its bottom, the box's
// middle line crossing over them.
void drawOctaveMarks(cairo_t* cr, const Palette& pal, const SeqGrid& g, const Visible& v) {
    const double w = octaveBoxWidth(g);
    const double y = g.top + kOctaveBoxTop;
    for (int c = 0; c < v.count; ++c) {
        const Step& s = v.at(c);
        if (s.note < 0 || s.octave == 0) continue;
        const double h = std::abs(s.octave) >= 2 ? kTwoOctaveMark : kOneOctaveMark;
        const double x = g.columnX(c) + (g.cw - w) / 2.0;
        const Rect bar{x + kMarkInset,
                       s.octave > 0 ? y + kMarkInset : y + kOctaveBoxHeight - kMarkInset - h,
                       w - 2.0 * kMarkInset, h};
        cairo_rectangle(cr, bar.x, bar.y, bar.w, bar.h);
        setColour(cr, s.octave > 0 ? pal.accent : kOctaveDown);
        cairo_fill(cr);
        cairo_save(cr);
        cairo_rectangle(cr, bar.x, bar.y, bar.w, bar.h);
        cairo_clip(cr);
        cairo_move_to(cr, x, y + kOctaveBoxMiddle);
        cairo_rel_line_to(cr, w, 0.0);
        setColour(cr, pal.outline, kMiddleLineAlpha);
        cairo_set_line_width(cr, kLineWidth);
        cairo_stroke(cr);
        cairo_restore(cr);
    }
}

// One bar per held note: a start that is not tied to the step before it, running on over every
// following step tied to its predecessor.
void drawNotes(cairo_t* cr, const Palette& pal, const SeqGrid& g, const Visible& v) {
    for (int c = 0; c < v.count; ++c) {
        const Step& s = v.at(c);
        if (s.note < 0 || s.note >= kNotes || stepsTied(v.at(c - 1), s)) continue;
        int end = c;
        while (end + 1 < v.count && stepsTied(v.at(end), v.at(end + 1)))
            ++end;
        const double x = g.columnX(c) + kNoteInset;
        roundedRect(cr, x, g.noteRowTop(s.note) + kNoteBarTop, g.columnX(end + 1) - kNoteInset - x,
                    kNoteBarHeight, kSmallRadius);
        const double alpha =
            v.first + c >= g.length ? kPastEndNote : (s.accent ? kAccentedNote : kPlainNote);
        setColour(cr, s.accent ? pal.highlight : pal.accent, alpha);
        cairo_fill(cr);
        c = end;
    }
}

Rect laneSquare(const SeqGrid& g, int column, int lane) {
    return {g.columnX(column) + (g.cw - kFlagSize) / 2.0, g.laneTop(lane) + kFlagTop, kFlagSize,
            kFlagSize};
}

void drawLaneSquares(cairo_t* cr, const Palette& pal, const SeqGrid& g, int count) {
    for (int lane = 0; lane < SeqGrid::kLaneCount; ++lane)
        for (int c = 0; c < count; ++c)
            roundedRect(cr, laneSquare(g, c, lane), kSmallRadius);
    setColour(cr, pal.recessed);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, kLineWidth);
    setColour(cr, pal.outline);
    cairo_stroke(cr);
}

// A set flag is a filled square without the empty square's outline: the ground the outline
// covered (the lane, dimmed past the pattern's end) comes back first.
void drawSetFlags(cairo_t* cr, const Palette& pal, const SeqGrid& g, const Visible& v) {
    for (const bool past : {false, true}) {
        for (int lane = 0; lane < SeqGrid::kLaneCount; ++lane) {
            for (int c = 0; c < v.count; ++c) {
                const Step& s = v.at(c);
                const bool on = lane == 0 ? s.slide : (lane == 1 ? s.accent : s.vibrato);
                if (!on || (v.first + c >= g.length) != past) continue;
                const Rect r = laneSquare(g, c, lane);
                roundedRect(cr, r.x - kHalfOutline, r.y - kHalfOutline, r.w + 2.0 * kHalfOutline,
                            r.h + 2.0 * kHalfOutline, kSmallRadius + kHalfOutline);
            }
        }
        setColour(cr, pal.panelFill);
        cairo_fill_preserve(cr);
        if (past) {
            setColour(cr, pal.backgroundBottom, kPastEndShade);
            cairo_fill_preserve(cr);
        }
        cairo_new_path(cr);
    }
    for (int lane = 0; lane < SeqGrid::kLaneCount; ++lane) {
        for (int c = 0; c < v.count; ++c) {
            const Step& s = v.at(c);
            if (lane == 0 ? s.slide : (lane == 1 ? s.accent : s.vibrato))
                roundedRect(cr, laneSquare(g, c, lane), kSmallRadius);
        }
    }
    setColour(cr, pal.accent);
    cairo_fill(cr);
}

void drawScrollBar(cairo_t* cr, const Palette& pal, const SeqGrid& g, int scroll) {
    if (g.maxScroll <= 0) return;
    roundedRect(cr, g.track(), kRadius);
    setColour(cr, pal.brightText, kTrackAlpha);
    cairo_fill(cr);
    roundedRect(cr, g.thumb(scroll), kRadius);
    setColour(cr, pal.accent);
    cairo_fill(cr);
}

} // namespace

void paintGridStatic(cairo_t* cr, const Palette& pal, const SeqGrid& g) {
    const double gw = g.fullWidth();
    for (int note = 0; note < kNotes; ++note) {
        if (!blackKey(note)) continue;
        cairo_rectangle(cr, g.x0, g.noteRowTop(note), gw, SeqGrid::kNoteRow);
    }
    setColour(cr, pal.backgroundBottom, kBlackKeyShade);
    cairo_fill(cr);

    const double labelX = g.x0 - kLabelGap;
    setColour(cr, pal.dimText);
    drawText(cr, labelX, g.top + kOctaveLabelBaseline, "OCT", kTextSize, false, Align::Right);
    for (int note = 1; note < kNotes; ++note)
        drawText(cr, labelX, g.noteRowTop(note) + kNoteLabelBaseline, kNoteNames[note], kTextSize,
                 false, Align::Right);
    for (int lane = 0; lane < SeqGrid::kLaneCount; ++lane)
        drawText(cr, labelX, g.laneTop(lane) + kLaneLabelBaseline, kLaneNames[lane], kTextSize,
                 false, Align::Right);
    setColour(cr, pal.labelText);
    drawText(cr, labelX, g.noteRowTop(0) + kNoteLabelBaseline, kNoteNames[0], kTextSize, true,
             Align::Right);
}

void paintGridFrame(cairo_t* cr, const Palette& pal, const SeqGrid& g, int scroll) {
    Visible v;
    v.first = g.clampScroll(scroll);
    v.count = std::min(g.columns, kSteps - v.first);
    drawStepNumbers(cr, pal, g, v);
    drawColumns(cr, pal, g, v);
    drawOctaveBoxes(cr, pal, g, v.count);
    drawLaneSquares(cr, pal, g, v.count);
    drawScrollBar(cr, pal, g, scroll);
}

void paintGridContent(cairo_t* cr, const Palette& pal, const SeqGrid& g, PatternAccess& patterns,
                      const GridFrame& frame) {
    const Visible v = readVisible(patterns, g, frame);
    drawOctaveMarks(cr, pal, g, v);
    drawNotes(cr, pal, g, v);
    drawSetFlags(cr, pal, g, v);
}

} // namespace plugincore
