// How the editor sets texts that may not fit: cell labels and the wrapped help line.

#include <cairo.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "gui/core/controls/panels_view.h"
#include "gui/core/sequencer/bank_view.h"
#include "gui/core/sequencer/seq_geometry.h"
#include "gui/core/window/draw.h"

namespace {

class TextContext : public ::testing::Test {
protected:
    void SetUp() override {
        // A 4 by 4 RGB24 surface is enough because these tests only measure text on the context
        // and never read pixels back.
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4, 4);
        cr = cairo_create(surface_);
        plugincore::prepareContext(cr);
    }
    // The context is destroyed before the surface it draws on, the reverse of the order in SetUp.
    void TearDown() override {
        cairo_destroy(cr);
        cairo_surface_destroy(surface_);
    }
    cairo_t* cr = nullptr;

private:
    cairo_surface_t* surface_ = nullptr;
};

// Each name is set in an 84 wide cell. A label that fits stays on one line at 9.0. Two words that
// do not fit are split over two lines at 8.0. A single long word cannot be split and stays whole
// at 7.0.
TEST_F(TextContext, CellLabelsFitTheirCell) {
    struct Case {
        const char* name;
        const char* first;
        const char* second;
        double size;
    };
    const Case cases[] = {
        {"Cutoff", "CUTOFF", "", 9.0},
        {"Sweep Speed", "SWEEP SPEED", "", 9.0},
        {"Accent Threshold", "ACCENT", "THRESHOLD", 8.0},
        {"Very Long Label Name", "VERY LONG", "LABEL NAME", 8.0},
        {"Semiconductorlike", "SEMICONDUCTORLIKE", "", 7.0},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE adds the case's name to any failure reported inside this loop pass.
        SCOPED_TRACE(c.name);
        const plugincore::CellLabel label = plugincore::cellLabel(cr, c.name, 84.0);
        EXPECT_EQ(label.first, c.first);
        EXPECT_EQ(label.second, c.second);
        EXPECT_EQ(label.size, c.size);
    }
}

// Stream extraction skips any run of whitespace, so the result never holds empty words. Texts can
// then be compared word by word, whatever their spacing.
std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

TEST_F(TextContext, WrappedTextKeepsItsWordsAndEndsWithAnEllipsis) {
    const std::string text = "Where the notes come from.   In MIDI the host plays the "
                             "instrument: velocity makes an accent, overlapping notes slide and "
                             "the mod wheel brings in vibrato.";
    const std::vector<std::string> all = words(text);

    // At 1408 wide the whole text fits on one line, well within the limit of 3 lines.
    const auto wide = plugincore::wrapText(cr, text, 10.0, false, 1408.0, 3);
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_EQ(words(wide[0]), all); // runs of spaces count as one

    // At 120 wide the text needs more than three lines, so the result is cut to three and the last
    // line ends with an ellipsis.
    const auto narrow = plugincore::wrapText(cr, text, 10.0, false, 120.0, 3);
    ASSERT_EQ(narrow.size(), 3u);
    std::vector<std::string> shown;
    for (const std::string& line : narrow) {
        EXPECT_LE(plugincore::textWidth(cr, line, 10.0, false), 120.0) << line;
        for (const std::string& w : words(line))
            shown.push_back(w);
    }
    // U+2026 takes three bytes in UTF-8, so the last three bytes of the line are the ellipsis.
    ASSERT_EQ(narrow[2].substr(narrow[2].size() - 3), "\u2026");
    // The ellipsis is removed from the last word. If it stood alone as its own word, the empty
    // string left behind is dropped.
    shown.back().erase(shown.back().size() - 3);
    if (shown.back().empty()) shown.pop_back();
    // The words shown must be fewer than all the words, and they must be an unbroken prefix of the
    // text's words.
    ASSERT_LT(shown.size(), all.size());
    EXPECT_TRUE(std::equal(shown.begin(), shown.end(), all.begin()));

    // At 400 wide the text fits in two lines, below the limit of three, so nothing is cut and no
    // ellipsis is added.
    const auto twoLines = plugincore::wrapText(cr, text, 10.0, false, 400.0, 3);
    EXPECT_EQ(twoLines.size(), 2u);
    EXPECT_NE(twoLines[1].substr(twoLines[1].size() - 3), "\u2026");
}

// The title "PATTERN n  a-b/len" is about 105 units wide at bold 9.5, far more than the 76
// before the status's usual place: the status moves right of it, and is set smaller rather than
// run into the toolbar. Metrics do not depend on the scale, so one check holds at all of them.
TEST_F(TextContext, TheSequencerHeaderNeverRunsIntoItselfOrTheToolbar) {
    const plugincore::Rect area{16.0, 346.0, 1168.0, 315.0};
    const char* titles[] = {"PATTERN 1", "PATTERN 64", "PATTERN 64  97-128/128",
                            "PATTERN 8  33-64/64"};
    const char* statuses[] = {"- MAP: click a pattern, PREV or NEXT, then play the note for it",
                              "- play the note for pattern 64", "- play the note for NEXT",
                              "- Mode is set to MIDI, the host is playing it"};
    // This assertion checks the premise of the test: the longest title runs past 76, so the status
    // cannot stay at its usual place.
    EXPECT_GT(plugincore::textAdvance(cr, "PATTERN 64  97-128/128", 9.5, true), 84.0 - 8.0);
    for (const double scale : {1.0, 1.5, 2.0, 3.0}) {
        // Saving and restoring the context keeps each scale from multiplying into the next pass.
        cairo_save(cr);
        cairo_scale(cr, scale, scale);
        for (const double toolbarLeft : {580.0, 360.0}) {
            for (const char* title : titles) {
                for (const char* status : statuses) {
                    SCOPED_TRACE(testing::Message()
                                 << scale << " " << toolbarLeft << " " << title << " / " << status);
                    using H = plugincore::SeqHeaderLayout;
                    const H h = H::make(cr, area, toolbarLeft, title, status);
                    const double titleEnd =
                        h.titleX + plugincore::textAdvance(cr, title, H::kTitleSize, true);
                    // The small tolerances absorb floating-point rounding in the sums being
                    // compared.
                    EXPECT_GE(h.statusX, titleEnd + H::kGap - 1e-9);
                    EXPECT_GE(h.statusX, area.x + 84.0);
                    EXPECT_LE(h.statusX + plugincore::textAdvance(cr, status, h.statusSize, false),
                              toolbarLeft - H::kGap + 1e-6);
                    // With the toolbar at 580 the status fits at full size. At 360 it may be set
                    // smaller, so only the right-edge bound is checked there.
                    if (toolbarLeft == 580.0) {
                        EXPECT_EQ(h.statusSize, H::kStatusSize); // room enough here
                    }
                }
            }
        }
        cairo_restore(cr);
    }
}

TEST_F(TextContext, BankLabelsFitTheirButtons) {
    // The name of each of the 128 key numbers must fit a 25 wide button, less a 3 unit margin.
    for (int key = 0; key < 128; ++key) {
        const std::string name = plugincore::keyName(key);
        EXPECT_LE(plugincore::textWidth(cr, name, 8.0, true), 25.0 - 3.0) << name;
    }
    EXPECT_LE(plugincore::textWidth(cr, "64", 8.0, true), 25.0 - 3.0);
    // The bank's title ends before DEL.
    EXPECT_LE(1200.0 + plugincore::textAdvance(cr, "PATTERN MAP", 9.5, true), 1282.0 - 4.0);
    // Chain values between the arrows (9 in, 4.9 wide) of a 166 wide box.
    for (const char* value : {"Random", "Restart", "At End", "256"})
        EXPECT_LE(plugincore::textWidth(cr, value, 9.5, false), 166.0 - 2.0 * 14.0) << value;
}

} // namespace
