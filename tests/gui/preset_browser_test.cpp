// The preset browser driven like a user drives it, over the real preset library in a temporary
// configuration home: folders and their counts, loading by click, scrolling, and the footer's
// export and import of packs.

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "gui/core/presets/preset_list.h"
#include "gui/preset_rig.h"
#include "params/param_table.h"

using gui_test::PresetRig;
using plugincore::Rect;

namespace {

namespace fs = std::filesystem;

// Each test has its own PresetRig, whose configuration home is a temporary directory, so user
// presets come only from the test's own writePreset calls.
class PresetBrowser : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gui_test::haveDisplay()) GTEST_SKIP() << "no X server with XTEST";
    }
    // An ASSERT inside a helper ends only the helper, so a test goes on after it fails here.
    void openBrowser() {
        rig.click(rig.layout().presetName);
        ASSERT_TRUE(rig.browser().isOpen());
    }
    // The browser's items are indices into the delegate's list, in the browser's order.
    std::vector<std::string> itemNames() {
        std::vector<std::string> names;
        for (const int i : rig.browser().items())
            names.push_back(rig.delegate().list()[static_cast<std::size_t>(i)].name);
        return names;
    }
    PresetRig rig;
};

TEST_F(PresetBrowser, SelectAFolderAndLoadAPresetByClicking) {
    const std::string beta = rig.writePreset("Bass/Beta", 0.64);
    rig.writePreset("Bass/Alpha", 0.32);
    rig.writePreset("Lead/Gamma", 0.9);
    rig.start();
    openBrowser();
    EXPECT_EQ(rig.browser().folder(), std::nullopt) << "no current preset: All";
    // 33 = the 30 built-ins plus the 3 user presets written above.
    EXPECT_EQ(rig.browser().items().size(), 33u);

    rig.click(rig.folderRow("Bass"));
    EXPECT_EQ(rig.browser().folder(), "Bass");
    EXPECT_EQ(itemNames(), (std::vector<std::string>{"Alpha", "Beta"}));

    rig.click(rig.itemCell(rig.indexOf("Beta")));
    EXPECT_FALSE(rig.browser().isOpen());
    // One load, of the file path writePreset returned; one rescan; the cutoff the file was saved
    // with.
    ASSERT_EQ(rig.delegate().loads, std::vector<std::string>{beta});
    EXPECT_EQ(rig.delegate().rescans, 1);
    EXPECT_NEAR(rig.delegate().value(mirzobaltek::kParamCutoff), 0.64, 1e-3);
    EXPECT_EQ(rig.bar().label(), "Beta");

    // Reopened, it shows the current preset's folder.
    rig.click(rig.layout().presetName);
    EXPECT_EQ(rig.browser().folder(), "Bass");
}

TEST_F(PresetBrowser, FoldersInOrderWithCountsAndUnfiledLast) {
    rig.writePreset("Loose A", 0.3);
    rig.writePreset("Loose B", 0.3);
    rig.writePreset("Bass/Low", 0.3);
    rig.start();
    openBrowser();
    const plugincore::PresetList& list = rig.browser().presets();
    // Factory Presets comes first, named folders next and the unfiled folder ("") last;
    // countIn(-1) is All, 30 + 1 + 2 = 33.
    EXPECT_EQ(list.folders(), (std::vector<std::string>{"Factory Presets", "Bass", ""}));
    EXPECT_EQ(list.countIn(-1), 33);
    EXPECT_EQ(list.countIn(0), 30);
    EXPECT_EQ(list.countIn(1), 1);
    EXPECT_EQ(list.countIn(2), 2);
    // The empty string names the unfiled folder; nullopt would be the All row.
    rig.click(rig.folderRow(""));
    EXPECT_EQ(itemNames(), (std::vector<std::string>{"Loose A", "Loose B"}));
    for (const int i : rig.browser().items())
        EXPECT_TRUE(rig.delegate().list()[static_cast<std::size_t>(i)].isUser);
}

TEST_F(PresetBrowser, OpensWithTheCurrentPresetInTheMiddleAndScrolls) {
    rig.writeNumbered("Long/Line %02d", 60);
    rig.start();
    rig.delegate().guiLoadPreset(rig.indexOf("Line 30"));
    rig.window().settle();
    openBrowser();
    EXPECT_EQ(rig.browser().folder(), "Long");
    const plugincore::BrowserGeometry g = rig.browser().geometry();
    ASSERT_EQ(g.visibleRows, 20);
    ASSERT_EQ(g.itemRows, 30);
    EXPECT_EQ(rig.browser().scroll(), 15 - 10) << "row 15 shown in the middle of 20";

    struct Scroll {
        const char* what;
        int button; // 0: a key
        unsigned long keysym;
        int times;
        int expected;
    };
    // The scroll is clamped to 0 and to 30 - 20 = 10: one wheel-down gives 6, Up gives 5, nine
    // wheel-ups stop at 0 and fifteen Downs stop at 10.
    const Scroll steps[] = {
        {"wheel down", 5, 0, 1, 6},
        {"Up key", 0, XK_Up, 1, 5},
        {"wheel up past the top", 4, 0, 9, 0},
        {"Down past the end", 0, XK_Down, 15, 10},
    };
    // Worked out once, at scroll 5, as the cell of item 30 (row 10); later scrolling keeps it
    // inside the item area, where the wheel presses land.
    const Rect middle = rig.itemCell(rig.browser().items()[30]);
    for (const Scroll& s : steps) {
        SCOPED_TRACE(s.what);
        for (int i = 0; i < s.times; ++i) {
            if (s.button != 0)
                rig.click(middle, s.button);
            else
                rig.window().key(s.keysym);
        }
        rig.window().settle();
        EXPECT_EQ(rig.browser().scroll(), s.expected);
        EXPECT_TRUE(rig.browser().isOpen());
    }
    rig.click(rig.itemCell(rig.indexOf("Line 59")));
    EXPECT_EQ(rig.bar().label(), "Line 59");
}

TEST_F(PresetBrowser, AKeyOrAPressOutsideClosesIt) {
    rig.start();
    openBrowser();
    rig.window().key(XK_a);
    rig.window().settle();
    EXPECT_FALSE(rig.browser().isOpen());
    openBrowser();
    // The first press is inside the panel on no control and keeps it open; the second is just left
    // of it and closes it without loading anything.
    const Rect panel = rig.browser().geometry().panel;
    rig.window().click(panel.x + 10.0, panel.y + 10.0); // inside, on nothing
    EXPECT_TRUE(rig.browser().isOpen());
    rig.window().click(panel.x - 10.0, panel.y + 10.0);
    EXPECT_FALSE(rig.browser().isOpen());
    EXPECT_TRUE(rig.delegate().loads.empty());
}

// More folders than rows: the folder column scrolls under the wheel, so that every folder can be
// reached.
TEST_F(PresetBrowser, ManyFoldersScrollInTheirColumn) {
    rig.writeNumbered("F%02d/One", 25);
    rig.start();
    openBrowser();
    const plugincore::BrowserGeometry g = rig.browser().geometry();
    // 27 folder rows = All, Factory Presets and F00 to F24. The column scrolls at most 27 - 20 =
    // 7, so ten wheel-downs stop there and F24 (index 25) ends up in slot 19.
    ASSERT_EQ(g.folderRows, 27);
    ASSERT_EQ(g.visibleRows, 20);
    const Rect column = g.folderColumn();
    for (int i = 0; i < 10; ++i)
        rig.click(column, 5);
    EXPECT_EQ(rig.browser().folderScroll(), 7);
    EXPECT_EQ(rig.browser().scroll(), 0) << "the items did not move";
    rig.click(rig.folderRow("F24"));
    EXPECT_EQ(rig.browser().folder(), "F24");
}

TEST_F(PresetBrowser, ExportAFolderAndImportItBackAsANewFolder) {
    rig.writePreset("Bass/Alpha", 0.32);
    rig.writePreset("Bass/Beta", 0.64);
    rig.start();
    openBrowser();

    // All is no folder to export.
    rig.click(rig.footerButton(0));
    EXPECT_EQ(rig.browser().footer().message(),
              "Pick a folder to export -- All is the whole library.");
    EXPECT_FALSE(fs::exists(rig.packDir()));

    rig.click(rig.folderRow("Bass"));
    rig.click(rig.footerButton(0));
    const std::string pack = rig.packDir() + "/Bass.mirzobaltekpack";
    EXPECT_EQ(rig.browser().footer().message(), "Wrote " + pack);
    ASSERT_TRUE(fs::exists(pack));

    // Button 2 opens the import menu. Importing Bass back while Bass exists gives a new folder,
    // Bass_2, which the browser then selects and stays open on.
    rig.click(rig.footerButton(2));
    ASSERT_TRUE(rig.browser().footer().menuOpen());
    rig.click(rig.menuEntry("Bass.mirzobaltekpack"));
    EXPECT_FALSE(rig.browser().footer().menuOpen());
    EXPECT_EQ(rig.browser().footer().message(), "Imported as \"Bass_2\"");
    EXPECT_EQ(rig.browser().folder(), "Bass_2");
    EXPECT_EQ(itemNames(), (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_TRUE(fs::exists(rig.userDir() + "/Bass_2/Alpha.mirzobaltek"));
    EXPECT_TRUE(fs::exists(rig.userDir() + "/Bass_2/Beta.mirzobaltek"));
    EXPECT_TRUE(rig.browser().isOpen());
}

// Each case starts from a pack folder emptied of the last case's files and from a restarted rig.
struct FooterCase {
    const char* what;
    const char* packText; // written to the pack folder as Broken.mirzobaltekpack; null: none
    bool userDir;         // a configuration home exists
    bool exportFactory;   // press EXPORT with Factory Presets selected; else import the pack
    std::string message;  // "%p" stands for the pack's path
};

TEST_F(PresetBrowser, FooterTellsWhatWentWrong) {
    const FooterCase cases[] = {
        {"a pack that is none", "hello\n", true, false,
         "%p: not a preset pack: no pack_format line"},
        {"a pack without presets", "pack_format = 1\npack_name = X\n", true, false,
         "%p: the pack holds no presets"},
        {"no configuration home", nullptr, false, true,
         "Nowhere to write a pack: no user config directory."},
    };
    // Taken before any restart(false), so the expected message names the path under the temporary
    // home.
    const std::string packDir = rig.packDir();
    const std::string pack = packDir + "/Broken.mirzobaltekpack";
    for (const FooterCase& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(packDir);
        if (c.packText != nullptr) {
            fs::create_directories(packDir);
            std::ofstream(pack) << c.packText;
        }
        rig.restart(c.userDir);
        openBrowser();
        if (c.exportFactory) {
            rig.click(rig.folderRow("Factory Presets"));
            rig.click(rig.footerButton(0));
        } else {
            rig.click(rig.footerButton(2));
            rig.click(rig.menuEntry("Broken.mirzobaltekpack"));
        }
        std::string expected = c.message;
        // Only the first %p is replaced.
        if (const auto at = expected.find("%p"); at != std::string::npos)
            expected.replace(at, 2, pack);
        EXPECT_EQ(rig.browser().footer().message(), expected);
    }
}

} // namespace
