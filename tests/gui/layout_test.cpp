// The editor's layout for this instrument: where the panels, cells, pattern regions and bar
// buttons land in both views, computed without a window.

#include <gtest/gtest.h>

#include <cstring>

#include "gui/core/window/layout.h"
#include "gui/instrument_window.h"
#include "gui/window_rig.h"
#include "params/param_table.h"

using plugincore::Layout;
using plugincore::Rect;
using namespace mirzobaltek;

namespace {

// A panel's expected left edge, top edge and width.
struct PanelCase {
    const char* title;
    double x, y, w;
};

// A linear search by title that returns nullptr when no panel has it, which the tests use to show
// a panel is hidden.
const Rect* panelRect(const Layout& layout, const char* title) {
    for (const auto& p : layout.panels)
        if (std::strcmp(p.spec->title, title) == 0) return &p.rect;
    return nullptr;
}

// Every panel of this instrument is one grid row high.
template <std::size_t N> void expectPanels(const Layout& layout, const PanelCase (&cases)[N]) {
    for (const PanelCase& c : cases) {
        SCOPED_TRACE(c.title);
        const Rect* r = panelRect(layout, c.title);
        // An ASSERT failure returns from expectPanels only; the calling test goes on.
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->x, c.x);
        EXPECT_EQ(r->y, c.y);
        EXPECT_EQ(r->w, c.w);
        EXPECT_EQ(r->h, 128.0);
    }
}

// File-scope fakes give every spec built here a bank and host that outlive each layout.
gui_test::FakePatterns patterns;
gui_test::FakeHost host;

plugincore::WindowSpec specWithBankAndHost() {
    return windowSpecFor(&patterns, &host);
}

TEST(Layout, BasicViewPlacesThePanelsThePatternAreasAndTheBar) {
    const Layout layout = plugincore::buildLayout(specWithBankAndHost(), false);
    // Panels sit 8 apart: 16+184+8 = 208 and 208+436+8 = 652. Rows sit 136 apart: 74+128+8 = 210,
    // and the sequencer area starts at 210+136 = 346.
    const PanelCase cases[] = {
        {"VCO", 16, 74, 184},      {"VCF", 208, 74, 436},       {"DRIVE", 652, 74, 436},
        {"OUTPUT", 1096, 74, 100}, {"SEQUENCER", 16, 210, 352}, {"GENERATOR", 376, 210, 520},
        {"DELAY", 904, 210, 520},
    };
    EXPECT_EQ(layout.panels.size(), std::size(cases));
    expectPanels(layout, cases);
    // With a host and the advanced view closed, the MODS panel is left out.
    EXPECT_EQ(panelRect(layout, "MODS"), nullptr);
    EXPECT_TRUE(layout.hasBank);
    EXPECT_EQ(layout.seqArea.x, 16.0);
    EXPECT_EQ(layout.seqArea.y, 346.0);
    // 1168 + 8 + 232 = 1408, which is 1440 less two margins of 16, so the bank starts at 16+1168+8
    // = 1192.
    EXPECT_EQ(layout.seqArea.w, 1168.0);
    EXPECT_EQ(layout.seqArea.h, 315.0);
    EXPECT_EQ(layout.bankArea.x, 1192.0);
    EXPECT_EQ(layout.bankArea.w, 232.0);
    // The bar starts 10 below the sequencer area, at 346+315+10 = 671, and the content ends 36
    // lower, at 707.
    EXPECT_EQ(layout.barY, 671.0);
    EXPECT_EQ(layout.advancedButton.x, 518.0);
    EXPECT_EQ(layout.resetButton.x, 630.0);
    EXPECT_EQ(layout.contentBottom, 707.0);
}

TEST(Layout, AdvancedViewAddsTwoRowsBelowTheBar) {
    const Layout layout = plugincore::buildLayout(specWithBankAndHost(), true);
    // The first advanced row starts just under the basic content at 709, and the second starts 136
    // lower at 845. Across the first row, 16+268+8 = 292 and 292+100+8 = 400.
    const PanelCase cases[] = {
        {"VCF MOD", 16, 709, 268}, {"SLIDE", 292, 709, 100}, {"VIBRATO", 400, 709, 268},
        {"AMP", 676, 709, 268},    {"MODS", 16, 845, 1108},
    };
    expectPanels(layout, cases);
    EXPECT_EQ(layout.barY, 671.0);
    EXPECT_EQ(layout.contentBottom, 979.0);
}

TEST(Layout, WithoutABankTheSequencerTakesTheWidthAndWithoutAHostAllRowsShow) {
    plugincore::WindowSpec spec = windowSpecFor(&patterns, nullptr);
    // A single pattern leaves no bank, so the sequencer area takes the full 1408.
    spec.patternCount = 1;
    const Layout layout = plugincore::buildLayout(spec, false);
    EXPECT_FALSE(layout.hasBank);
    EXPECT_EQ(layout.seqArea.w, 1408.0);
    ASSERT_NE(panelRect(layout, "MODS"), nullptr);
    // Without a host the advanced panels join the basic rows: 346+136 = 482 for MODS, and the
    // sequencer area moves down to 482+136 = 618.
    EXPECT_EQ(panelRect(layout, "MODS")->y, 482.0);
    EXPECT_EQ(layout.seqArea.y, 618.0);
    EXPECT_EQ(layout.advancedButton.w, 0.0); // not offered
}

// A cell's expected left edge, top edge and height; every cell is 84 wide.
struct CellCase {
    std::uint32_t param;
    double x, y, h;
};

TEST(Layout, HalfCellsShareOneSlot) {
    const Layout layout = plugincore::buildLayout(specWithBankAndHost(), true);
    // Cells start 8 right of their panel and 24 below its top (16+8 = 24, 74+24 = 98). A half cell
    // is 48 tall and pairs with another in one 96-high slot, so DistType sits at 98 and Muffler at
    // 98+48 = 146.
    const CellCase cases[] = {
        {kParamWaveform, 24, 98, 96},     {kParamTuning, 108, 98, 96},
        {kParamDistType, 996, 98, 48},    {kParamMuffler, 996, 146, 48},
        {kParamMode, 24, 234, 48},        {kParamSeqRate, 24, 282, 48},
        {kParamSeqSteps, 108, 234, 96},   {kParamDelayDiv, 996, 282, 48},
        {kParamDelayTime, 1080, 234, 96}, {kParamSweepSpeed, 696, 869, 48},
        {kParamAccentHold, 696, 917, 48}, {kParamDrift, 1032, 869, 96},
    };
    for (const CellCase& c : cases) {
        SCOPED_TRACE(c.param);
        const int i = layout.cellIndexOf(c.param);
        ASSERT_GE(i, 0);
        const Rect& r = layout.cellRects[static_cast<std::size_t>(i)];
        EXPECT_EQ(r.x, c.x);
        EXPECT_EQ(r.y, c.y);
        EXPECT_EQ(r.w, 84.0);
        EXPECT_EQ(r.h, c.h);
        // Left and top edges belong to the cell, right and bottom edges to the next.
        EXPECT_EQ(layout.cellAt(c.x, c.y), static_cast<int>(c.param));
        // Probing just past the right or bottom edge must hit a neighbour or nothing, never the
        // same cell.
        EXPECT_NE(layout.cellAt(c.x + 84.0, c.y), static_cast<int>(c.param));
        EXPECT_NE(layout.cellAt(c.x, c.y + c.h), static_cast<int>(c.param));
    }
    // Every parameter has one cell but the seed, the pattern octave and the five the pattern
    // regions show.
    EXPECT_EQ(layout.cells.size(), 58u);
}

} // namespace
