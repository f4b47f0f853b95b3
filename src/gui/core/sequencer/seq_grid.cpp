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
constexpr Colour kOctaveDown{0.961, 0.549, 0.129};
constexpr const char* kNoteNames[12] = {"C",  "C#", "D",  "D#", "E",  "F",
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
            if ((step % 4 == 0 && step < g.length) != beat) continue;
            std::snprintf(text, sizeof text, "%d", step + 1);
            drawText(cr, g.columnX(c) + g.cw / 2.0, g.area.y + 32.0, text, 8.5, beat,
                     Align::Centre);
        }
    }
}

void drawColumns(cairo_t* cr, const Palette& pal, const SeqGrid& g, const Visible& v) {
    const double bottom = g.top + SeqGrid::kHeight;
    cairo_set_line_width(cr, 1.0);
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
        setColour(cr, pal.backgroundBottom, 0.55);
        cairo_fill(cr);
    }
}

double octaveBoxWidth(const SeqGrid& g) {
    return std::min(g.cw - 6.0, 22.0);
}

void drawOctaveBoxes(cairo_t* cr, const Palette& pal, const SeqGrid& g, int count) {
    const double w = octaveBoxWidth(g);
    const double y = g.top + 3.0;
    for (int c = 0; c < count; ++c)
        roundedRect(cr, g.columnX(c) + (g.cw - w) / 2.0, y, w, 20.0, 3.0);
    setColour(cr, pal.recessed);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.0);
    setColour(cr, pal.outline);
    cairo_stroke(cr);
    setColour(cr, pal.outline, 0.7);
    for (int c = 0; c < count; ++c) {
        cairo_move_to(cr, g.columnX(c) + (g.cw - w) / 2.0, y + 10.0);
        cairo_rel_line_to(cr, w, 0.0);
    }
    cairo_stroke(cr);
}

// The octave marks: up hanging from the top of the box, down standing on its bottom, the box's
// middle line crossing over them.
void drawOctaveMarks(cairo_t* cr, const Palette& pal, const SeqGrid& g, const Visible& v) {
    const double w = octaveBoxWidth(g);
    const double y = g.top + 3.0;
    for (int c = 0; c < v.count; ++c) {
        const Step& s = v.at(c);
        if (s.note < 0 || s.octave == 0) continue;
        const double h = std::abs(s.octave) >= 2 ? 12.4 : 8.5;
        const double x = g.columnX(c) + (g.cw - w) / 2.0;
        const Rect bar{x + 1.5, s.octave > 0 ? y + 1.5 : y + 20.0 - 1.5 - h, w - 3.0, h};
        cairo_rectangle(cr, bar.x, bar.y, bar.w, bar.h);
        setColour(cr, s.octave > 0 ? pal.accent : kOctaveDown);
        cairo_fill(cr);
        cairo_save(cr);
        cairo_rectangle(cr, bar.x, bar.y, bar.w, bar.h);
        cairo_clip(cr);
        cairo_move_to(cr, x, y + 10.0);
        cairo_rel_line_to(cr, w, 0.0);
        setColour(cr, pal.outline, 0.7);
        cairo_set_line_width(cr, 1.0);
        cairo_stroke(cr);
        cairo_restore(cr);
    }
}

// One bar per held note: a start that is not tied to the step before it, running on over every
// following step tied to its predecessor.
void drawNotes(cairo_t* cr, const Palette& pal, const SeqGrid& g, const Visible& v) {
    for (int c = 0; c < v.count; ++c) {
        const Step& s = v.at(c);
        if (s.note < 0 || s.note > 11 || stepsTied(v.at(c - 1), s)) continue;
        int end = c;
        while (end + 1 < v.count && stepsTied(v.at(end), v.at(end + 1)))
            ++end;
        const double x = g.columnX(c) + 2.0;
        roundedRect(cr, x, g.noteRowTop(s.note) + 1.5, g.columnX(end + 1) - 2.0 - x, 12.0, 2.0);
        const double alpha = v.first + c >= g.length ? 0.28 : (s.accent ? 1.0 : 0.62);
        setColour(cr, s.accent ? pal.highlight : pal.accent, alpha);
        cairo_fill(cr);
        c = end;
    }
}

Rect laneSquare(const SeqGrid& g, int column, int lane) {
    return {g.columnX(column) + (g.cw - 10.0) / 2.0, g.laneTop(lane) + 3.0, 10.0, 10.0};
}

void drawLaneSquares(cairo_t* cr, const Palette& pal, const SeqGrid& g, int count) {
    for (int lane = 0; lane < SeqGrid::kLaneCount; ++lane)
        for (int c = 0; c < count; ++c)
            roundedRect(cr, laneSquare(g, c, lane), 2.0);
    setColour(cr, pal.recessed);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.0);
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
                roundedRect(cr, r.x - 0.5, r.y - 0.5, r.w + 1.0, r.h + 1.0, 2.5);
            }
        }
        setColour(cr, pal.panelFill);
        cairo_fill_preserve(cr);
        if (past) {
            setColour(cr, pal.backgroundBottom, 0.55);
            cairo_fill_preserve(cr);
        }
        cairo_new_path(cr);
    }
    for (int lane = 0; lane < SeqGrid::kLaneCount; ++lane) {
        for (int c = 0; c < v.count; ++c) {
            const Step& s = v.at(c);
            if (lane == 0 ? s.slide : (lane == 1 ? s.accent : s.vibrato))
                roundedRect(cr, laneSquare(g, c, lane), 2.0);
        }
    }
    setColour(cr, pal.accent);
    cairo_fill(cr);
}

void drawScrollBar(cairo_t* cr, const Palette& pal, const SeqGrid& g, int scroll) {
    if (g.maxScroll <= 0) return;
    roundedRect(cr, g.track(), 3.0);
    setColour(cr, pal.brightText, 0.08);
    cairo_fill(cr);
    roundedRect(cr, g.thumb(scroll), 3.0);
    setColour(cr, pal.accent);
    cairo_fill(cr);
}

} // namespace

void paintGridStatic(cairo_t* cr, const Palette& pal, const SeqGrid& g) {
    const double gw = g.area.w - 62.0; // the same for every column count
    for (int note = 0; note < 12; ++note) {
        if (!blackKey(note)) continue;
        cairo_rectangle(cr, g.x0, g.noteRowTop(note), gw, SeqGrid::kNoteRow);
    }
    setColour(cr, pal.backgroundBottom, 0.5);
    cairo_fill(cr);

    const double labelX = g.x0 - 6.0;
    setColour(cr, pal.dimText);
    drawText(cr, labelX, g.top + 17.0, "OCT", 8.0, false, Align::Right);
    for (int note = 1; note < 12; ++note)
        drawText(cr, labelX, g.noteRowTop(note) + 11.5, kNoteNames[note], 8.0, false, Align::Right);
    for (int lane = 0; lane < SeqGrid::kLaneCount; ++lane)
        drawText(cr, labelX, g.laneTop(lane) + 11.0, kLaneNames[lane], 8.0, false, Align::Right);
    setColour(cr, pal.labelText);
    drawText(cr, labelX, g.noteRowTop(0) + 11.5, kNoteNames[0], 8.0, true, Align::Right);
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
