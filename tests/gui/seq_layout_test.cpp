// Where the sequencer's grid and toolbar and the bank's buttons sit for this instrument, and how
// the grid answers positions, computed without a window.

#include <cairo.h>

#include <gtest/gtest.h>

#include "gui/core/sequencer/bank_view.h"
#include "gui/core/sequencer/seq_geometry.h"
#include "gui/core/window/draw.h"
#include "gui/core/window/layout.h"
#include "gui/instrument_window.h"
#include "gui/window_rig.h"

using plugincore::BankGeometry;
using plugincore::Rect;
using plugincore::SeqGrid;
using plugincore::SeqToolbarLayout;
using plugincore::ToolItem;

namespace {

// The fakes live at namespace scope because productLayout passes their addresses into the window
// spec, so they must outlive every layout built from them.
gui_test::FakePatterns patterns;
gui_test::FakeHost host;

// The basic view, the one the host sees first.
plugincore::Layout productLayout() {
    // A fresh spec and layout are built on each call, so every test works on its own Layout value.
    return plugincore::buildLayout(mirzobaltek::windowSpecFor(&patterns, &host), false);
}

// Items are placed from the right edge leftward. Within a group they sit 4 apart; between groups
// the gap is 20, with a separator at its middle. For example, MAP ends at 938 + 44 = 982 and SEED
// DOWN starts at 1002, so the separator is at 992. GEN ends at 1138 + 38 = 1176, the grid's right
// edge (70 + 1106).
TEST(SeqLayout, ToolbarItemsFromTheRightEdge) {
    const SeqToolbarLayout bar = SeqToolbarLayout::make(productLayout().seqArea);
    const struct {
        ToolItem item;
        double x;
        double w;
    } cases[] = {
        {ToolItem::Generate, 1138, 38},     {ToolItem::SeedUp, 1116, 18},
        {ToolItem::Seed, 1024, 88},         {ToolItem::SeedDown, 1002, 18},
        {ToolItem::Map, 938, 44},           {ToolItem::Midi, 876, 42},
        {ToolItem::RotateRight, 834, 22},   {ToolItem::RotateLeft, 808, 22},
        {ToolItem::TransposeUp, 770, 18},   {ToolItem::TransposeCaption, 722, 44},
        {ToolItem::TransposeDown, 700, 18}, {ToolItem::OctaveUp, 662, 18},
        {ToolItem::Octave, 602, 56},        {ToolItem::OctaveDown, 580, 18},
    };
    for (const auto& c : cases) {
        // The item's integer value labels any failing row of the table.
        SCOPED_TRACE(static_cast<int>(c.item));
        EXPECT_EQ(bar[c.item].x, c.x);
        EXPECT_EQ(bar[c.item].w, c.w);
        EXPECT_EQ(bar[c.item].y, 350.0);
        EXPECT_EQ(bar[c.item].h, 14.0);
    }
    // ASSERT rather than EXPECT, so separators[4] is never read when the count is wrong.
    ASSERT_EQ(bar.separatorCount, 5);
    EXPECT_EQ(bar.separators[0], 992.0); // 10 right of MAP's right edge
    EXPECT_EQ(bar.separators[4], 690.0);
    // left() matches OCTAVE DOWN's x, the leftmost item.
    EXPECT_EQ(bar.left(), 580.0);
}

// Lengths up to 16 show 16 columns and longer ones 32, both capped at maxSteps (8 gives 8, 24
// gives 24). Length 0 still shows 16. maxScroll is the clamped length minus the columns: 64 - 32 =
// 32, 128 - 32 = 96, and 500 clamps to 128, which also gives 96.
TEST(SeqLayout, ColumnsAndScrollFollowTheLength) {
    const Rect area = productLayout().seqArea;
    const struct {
        int maxSteps;
        int length;
        int columns;
        int maxScroll;
    } cases[] = {
        {128, 1, 16, 0},   {128, 16, 16, 0},   {128, 17, 32, 0},   {128, 32, 32, 0},
        {128, 64, 32, 32}, {128, 128, 32, 96}, {128, 500, 32, 96}, {128, 0, 16, 0},
        {8, 16, 8, 0},     {24, 24, 24, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const SeqGrid g = SeqGrid::make(area, c.maxSteps, c.length);
        EXPECT_EQ(g.columns, c.columns);
        EXPECT_EQ(g.maxScroll, c.maxScroll);
        EXPECT_EQ(g.x0, 70.0);
        EXPECT_EQ(g.top, 382.0);
        // The grid keeps one width whatever the column count, so the cell width changes instead.
        // DOUBLE_EQ allows for rounding in the computed width.
        EXPECT_DOUBLE_EQ(g.gridWidth(), 1106.0);
    }
}

TEST(SeqLayout, TheGridAnswersPositions) {
    // Each column is 34.5625 wide. Columns are half-open, so x = 70 + 1106 is already past column
    // 31. Scroll adds to the column index, and a scroll of 500 clamps to maxScroll 96.
    const SeqGrid g = SeqGrid::make(productLayout().seqArea, 128, 128); // cw 1106 / 32
    const struct {
        double x;
        int scroll;
        int step;
    } columns[] = {
        {69.9, 0, -1},          {70.0, 0, 0},   {70.0 + 1106.0 - 0.01, 0, 31},
        {70.0 + 1106.0, 0, -1}, {70.0, 96, 96}, {70.0 + 1106.0 - 0.01, 96, 127},
        {70.0, 500, 96},
    };
    for (const auto& c : columns)
        EXPECT_EQ(g.stepAt(c.x, c.scroll), c.step) << c.x << " scrolled " << c.scroll;
    // From y 382 the octave row runs to 408. Then come 12 note rows of 15 each, note 11 at the top
    // (408 to 423) and note 0 at the bottom (573 to 588). Then a gap, the flag lanes and, at 641,
    // only the scroll band.
    const struct {
        double y;
        int note;
        int lane;
        bool octave;
    } rows[] = {
        {381.9, -1, -1, false}, {382.0, -1, -1, true},  {407.9, -1, -1, true},
        {408.0, 11, -1, false}, {422.9, 11, -1, false}, {587.9, 0, -1, false},
        {588.0, -1, -1, false}, {593.0, -1, 0, false},  {625.0, -1, 2, false},
        {641.0, -1, -1, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.y);
        EXPECT_EQ(g.noteAt(r.y), r.note);
        EXPECT_EQ(g.laneAt(r.y), r.lane);
        EXPECT_EQ(g.inOctaveRow(r.y), r.octave);
    }
    EXPECT_TRUE(g.inScrollBand(641.0));
    // The thumb's width is the track's share of the visible columns: 1106 * 32 / 128 = 276.5. At
    // maxScroll its right edge meets the grid's right edge, 1176.
    EXPECT_EQ(g.thumb(0).w, 276.5);
    EXPECT_EQ(g.thumb(96).right(), 1176.0);
}

TEST(SeqLayout, BankButtonsAndRows) {
    // Buttons are 25 by 19 on a pitch of 27 across and 21 down, eight to a row. Button 7 is at
    // 1200 + 7 * 27 = 1389 and button 63 at 368 + 7 * 21 = 515.
    const BankGeometry b = BankGeometry::make(productLayout().bankArea, 64);
    const struct {
        int i;
        double x;
        double y;
    } buttons[] = {{0, 1200, 368}, {7, 1389, 368}, {8, 1200, 389}, {63, 1389, 515}};
    for (const auto& c : buttons) {
        const Rect r = b.button(c.i);
        EXPECT_EQ(r.x, c.x) << c.i;
        EXPECT_EQ(r.y, c.y) << c.i;
        EXPECT_EQ(r.w, 25.0);
        EXPECT_EQ(r.h, 19.0);
        // A point one unit inside a button's corner maps back to the same index.
        EXPECT_EQ(b.buttonAt(r.x + 1.0, r.y + 1.0), c.i);
    }
    // Button 0 ends at 1225 and button 1 starts at 1227, so 1225.5 hits neither.
    EXPECT_EQ(b.buttonAt(1225.5, 370.0), -1); // the gap between two buttons
    EXPECT_EQ(b.del.x, 1282.0);
    EXPECT_EQ(b.copy.x, 1322.0);
    EXPECT_EQ(b.paste.x, 1370.0);
    EXPECT_EQ(b.prev.x, 1200.0);
    EXPECT_EQ(b.prev.y, 540.0);
    EXPECT_EQ(b.prev.w, 106.0);
    EXPECT_EQ(b.next.x, 1310.0);
    EXPECT_EQ(b.chainTop, 566.0);
}

// Octaves count from -1, so 60 is C4, 69 is A4 and 127 is G9. Keys above 127 are named as 127.
TEST(SeqLayout, KeyNames) {
    const struct {
        int key;
        const char* name;
    } cases[] = {{60, "C4"}, {0, "C-1"}, {1, "C#-1"}, {69, "A4"}, {127, "G9"}, {200, "G9"}};
    for (const auto& c : cases)
        EXPECT_EQ(plugincore::keyName(c.key), c.name);
}

// Every caption of the toolbar, the bank and the grid's margins fits its place with the real
// font, at its widest: the largest seed, an octave in bold, the longest chain label.
TEST(SeqLayout, CaptionsFitTheirPlaces) {
    // Only text is measured, so a 4 by 4 surface is enough.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4, 4);
    cairo_t* cr = cairo_create(surface);
    plugincore::prepareContext(cr);
    const plugincore::Layout layout = productLayout();
    const SeqToolbarLayout bar = SeqToolbarLayout::make(layout.seqArea);
    const BankGeometry b = BankGeometry::make(layout.bankArea, 64);
    const SeqGrid g = SeqGrid::make(layout.seqArea, 128, 128);
    const struct {
        const char* text;
        double size;
        bool bold;
        double room;
    } cases[] = {
        {"SEED 4294967295", 8.0, false, bar[ToolItem::Seed].w - 4.0},
        {"OCT -2", 8.0, true, bar[ToolItem::Octave].w - 4.0},
        {"TRANSP", 8.0, false, bar[ToolItem::TransposeCaption].w},
        {"MAP", 8.0, true, bar[ToolItem::Map].w - 4.0},
        {"MIDI", 8.0, false, bar[ToolItem::Midi].w - 4.0},
        {"GEN", 8.0, false, bar[ToolItem::Generate].w - 4.0},
        {"DEL", 8.0, false, b.del.w - 4.0},
        {"COPY", 8.0, false, b.copy.w - 4.0},
        {"PASTE", 8.0, false, b.paste.w - 4.0},
        {"PREV", 8.0, false, b.prev.w - 4.0},
        {"G#9", 8.0, true, b.next.w - 4.0},
        {"TRIGGER", 8.0, true, 58.0 - 8.0 - 4.0}, // label to the value box
        {"LENGTH", 8.0, true, 58.0 - 8.0 - 4.0},
        {"ACCENT", 8.0, false, g.x0 - 6.0 - layout.seqArea.x - 4.0}, // right-aligned margins
        {"SLIDE", 8.0, false, g.x0 - 6.0 - layout.seqArea.x - 4.0},
        {"128", 8.5, true, g.cw - 2.0}, // step numbers over 32 columns
    };
    // EXPECT_LE never aborts the test, so the cleanup below always runs.
    for (const auto& c : cases)
        EXPECT_LE(plugincore::textAdvance(cr, c.text, c.size, c.bold), c.room) << c.text;
    // The context is destroyed before the surface it draws on.
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

} // namespace
