// How the editor sets texts that may not fit: cell labels and the wrapped help line.

#include <cairo.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "gui/core/draw.h"
#include "gui/core/panels_view.h"

namespace {

class TextContext : public ::testing::Test {
protected:
    void SetUp() override {
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4, 4);
        cr = cairo_create(surface_);
        plugincore::prepareContext(cr);
    }
    void TearDown() override {
        cairo_destroy(cr);
        cairo_surface_destroy(surface_);
    }
    cairo_t* cr = nullptr;

private:
    cairo_surface_t* surface_ = nullptr;
};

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
        SCOPED_TRACE(c.name);
        const plugincore::CellLabel label = plugincore::cellLabel(cr, c.name, 84.0);
        EXPECT_EQ(label.first, c.first);
        EXPECT_EQ(label.second, c.second);
        EXPECT_EQ(label.size, c.size);
    }
}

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

    const auto wide = plugincore::wrapText(cr, text, 10.0, false, 1408.0, 3);
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_EQ(words(wide[0]), all); // runs of spaces count as one

    const auto narrow = plugincore::wrapText(cr, text, 10.0, false, 120.0, 3);
    ASSERT_EQ(narrow.size(), 3u);
    std::vector<std::string> shown;
    for (const std::string& line : narrow) {
        EXPECT_LE(plugincore::textWidth(cr, line, 10.0, false), 120.0) << line;
        for (const std::string& w : words(line))
            shown.push_back(w);
    }
    ASSERT_EQ(narrow[2].substr(narrow[2].size() - 3), "\u2026");
    shown.back().erase(shown.back().size() - 3);
    if (shown.back().empty()) shown.pop_back();
    ASSERT_LT(shown.size(), all.size());
    EXPECT_TRUE(std::equal(shown.begin(), shown.end(), all.begin()));

    const auto twoLines = plugincore::wrapText(cr, text, 10.0, false, 400.0, 3);
    EXPECT_EQ(twoLines.size(), 2u);
    EXPECT_NE(twoLines[1].substr(twoLines[1].size() - 3), "\u2026");
}

} // namespace
