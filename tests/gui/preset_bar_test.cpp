// The preset bar driven like a user drives it, over the real preset library in a temporary
// configuration home: previous and next walk the whole list and wrap, the name box tells the
// current preset and whether it was edited.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/preset_rig.h"
#include "params/param_table.h"

using gui_test::PresetRig;
using plugincore::Rect;

namespace {

class PresetBar : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gui_test::haveDisplay()) GTEST_SKIP() << "no X server with XTEST";
    }
    // Loads list index (or nothing for -1) as the host would, and lets the editor see it.
    void loadFromHost(int index) {
        if (index >= 0) rig.delegate().guiLoadPreset(index);
        rig.window().settle();
    }
    PresetRig rig;
};

struct StepCase {
    const char* what;
    int from; // list index loaded first; -1: none; -2: the last one
    bool next;
    int button;
    int expected; // list index current afterwards; -2: the last one
};

TEST_F(PresetBar, PreviousAndNextWrapAroundTheWholeList) {
    rig.writePreset("Bass/Low", 0.3);
    rig.writePreset("Top", 0.5);
    rig.start();
    const int last = static_cast<int>(rig.delegate().list().size()) - 1;
    ASSERT_EQ(last, 31);
    const StepCase cases[] = {
        {"next past the last loads the first", -2, true, 1, 0},
        {"previous before the first loads the last", 0, false, 1, -2},
        {"next with none loads the first", -1, true, 1, 0},
        {"previous with none loads the last", -1, false, 1, -2},
        {"next from a built-in reaches the user presets", 29, true, 1, 30},
        {"the right button steps too", 5, true, 3, 6},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.what);
        rig.stop();
        rig.start();
        loadFromHost(c.from == -2 ? last : c.from);
        const std::size_t loadsBefore = rig.delegate().loads.size();
        const plugincore::Layout layout = rig.layout();
        rig.click(c.next ? layout.nextPreset : layout.prevPreset, c.button);
        ASSERT_EQ(rig.delegate().loads.size(), loadsBefore + 1);
        const int expected = c.expected == -2 ? last : c.expected;
        EXPECT_EQ(rig.delegate().guiCurrentPreset(), expected);
        EXPECT_EQ(rig.bar().label(),
                  rig.delegate().list()[static_cast<std::size_t>(expected)].name);
    }
}

// The wheel passing over the bar and the middle button change nothing.
TEST_F(PresetBar, OnlyButtonsOneAndThreePressIt) {
    rig.start();
    loadFromHost(3);
    const plugincore::Layout layout = rig.layout();
    for (const int button : {2, 4, 5}) {
        SCOPED_TRACE(button);
        for (const Rect& r :
             {layout.prevPreset, layout.nextPreset, layout.presetName, layout.saveButton})
            rig.click(r, button);
        EXPECT_EQ(rig.delegate().loads.size(), 1u);
        EXPECT_FALSE(rig.browser().isOpen());
        EXPECT_FALSE(rig.dialog().isOpen());
    }
    rig.click(layout.presetName, 3);
    EXPECT_TRUE(rig.browser().isOpen());
}

TEST_F(PresetBar, NameBoxShowsInitTheNameAndTheEditedMark) {
    rig.start();
    EXPECT_EQ(rig.bar().label(), "Init");
    loadFromHost(rig.indexOf("Classic Squelch"));
    EXPECT_EQ(rig.bar().label(), "Classic Squelch");
    // An edit made in the editor marks the preset as changed.
    rig.delegate().guiSetParam(mirzobaltek::kParamCutoff, 0.7);
    rig.window().settle();
    EXPECT_EQ(rig.bar().label(), "Classic Squelch *");
    rig.click(rig.layout().nextPreset);
    EXPECT_EQ(rig.bar().label(), "Dark Engine");
}

TEST_F(PresetBar, NameBoxOpensTheBrowserAndSaveTheDialog) {
    rig.start();
    rig.click(rig.layout().presetName);
    EXPECT_TRUE(rig.browser().isOpen());
    // The browser takes every press while open: the press on SAVE closes it (outside its panel).
    rig.click(rig.layout().saveButton);
    EXPECT_FALSE(rig.browser().isOpen());
    EXPECT_FALSE(rig.dialog().isOpen());
    rig.click(rig.layout().saveButton);
    EXPECT_TRUE(rig.dialog().isOpen());
}

} // namespace
