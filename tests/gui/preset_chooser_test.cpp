// The preset browser's file chooser entries: EXPORT AS..., "Other file..." and "Pattern
// folder...", with stand-in dialog programs (in fresh processes, since the dialog program is
// looked up once per process) and with the real zenity driven by xdotool like a user.

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gui/chooser_test_support.h"
#include "gui/preset_rig.h"
#include "interchange/midifile.h"
#include "pattern/core/step.h"

using chooser_test::chooseInDialog;
using chooser_test::dialogGone;
using chooser_test::dialogSearch;
using chooser_test::recordedArgs;
using chooser_test::writeFile;
using chooser_test::writeStandIn;
using gui_test::PresetRig;
using presets_test::ScopedEnv;
using presets_test::TempDir;

namespace {

namespace fs = std::filesystem;

constexpr const char* kImportMenuExtras[] = {"Other file...", "Pattern file...",
                                             "Pattern folder..."};

// Problems found in a fresh process, reported through its exit status and standard error.
class Problems {
public:
    void check(bool ok, const std::string& what) {
        if (!ok) text_ += what + "\n";
    }
    int exitCode() const {
        std::fputs(text_.c_str(), stderr);
        return text_.empty() ? 0 : 1;
    }

private:
    std::string text_;
};

// Ticks the window until its file chooser has answered and the answer was acted on; false when
// it is still open after limit.
bool chooserDone(PresetRig& rig, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (rig.browser().footer().choosing()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        rig.window().settle();
    }
    return true;
}

std::vector<std::string> saveArgs(const std::string& defaultPath) {
    return {"--file-selection",          "--save",
            "--confirm-overwrite",       "--title=Export preset pack",
            "--filename=" + defaultPath, "--file-filter=Preset pack | *.mirzobaltekpack"};
}

int importWithNeitherPacksNorChooser() {
    Problems p;
    ScopedEnv path("PATH", "");
    PresetRig rig;
    rig.start();
    rig.click(rig.layout().presetName);
    rig.click(rig.footerButton(2));
    const std::string nothing = "No packs found, and no file chooser to look with.";
    p.check(rig.browser().footer().message() == nothing,
            "IMPORT... said '" + rig.browser().footer().message() + "'");
    p.check(!rig.browser().footer().menuOpen(), "the import menu opened");
    // Without a chooser there is no EXPORT AS...: its place does nothing.
    rig.click(rig.folderRow("Factory Presets"));
    rig.click(rig.footerButton(1));
    p.check(rig.browser().footer().message() == nothing, "EXPORT AS... did something");
    p.check(!rig.browser().footer().choosing(), "a chooser runs");
    return p.exitCode();
}

// The pack extension comes from the product, not from a default path: with a path it is added
// to a name typed without it, and without one (no configuration home) the filter is still right.
int exportAsAndOtherFileWithAStandIn() {
    Problems p;
    TempDir dir;
    const fs::path bin = fs::path(dir.path()) / "bin";
    writeStandIn(bin, "zenity", "");
    ScopedEnv path("PATH", bin.string());
    PresetRig rig;
    rig.writePreset("Bass/Alpha", 0.3);
    rig.start();
    rig.click(rig.layout().presetName);
    rig.click(rig.folderRow("Bass"));

    const std::string typed = dir / "out/My Set";
    fs::create_directories(dir / "out");
    writeStandIn(bin, "zenity", typed);
    rig.click(rig.footerButton(1));
    p.check(chooserDone(rig, std::chrono::seconds(20)), "the export chooser did not end");
    const std::string written = typed + ".mirzobaltekpack";
    p.check(fs::exists(written), "no pack at " + written);
    p.check(rig.browser().footer().message() == "Wrote " + written,
            "EXPORT AS... said '" + rig.browser().footer().message() + "'");
    p.check(recordedArgs(bin, "zenity") == saveArgs(rig.packDir() + "/Bass.mirzobaltekpack"),
            "the save dialog got other arguments");

    // A cancelled chooser changes nothing and says nothing.
    writeStandIn(bin, "zenity", "");
    rig.click(rig.footerButton(1));
    p.check(chooserDone(rig, std::chrono::seconds(20)), "the cancelled chooser did not end");
    p.check(rig.browser().footer().message() == "Wrote " + written, "a cancel said something");

    // The dialog confirmed replacing "My Set", not the pack the extension leads to: that one is
    // kept, until it is chosen by its own name.
    chooser_test::writeFile(written, "kept", fs::perms::owner_read | fs::perms::owner_write);
    writeStandIn(bin, "zenity", typed);
    rig.click(rig.footerButton(1));
    p.check(chooserDone(rig, std::chrono::seconds(20)), "the third export chooser did not end");
    p.check(rig.browser().footer().message() ==
                "My Set.mirzobaltekpack is there already: choose it by that name to replace it.",
            "a pack behind the extension said '" + rig.browser().footer().message() + "'");
    p.check(presets_test::readBytes(written) == "kept",
            "the pack behind the extension was replaced");
    writeStandIn(bin, "zenity", written);
    rig.click(rig.footerButton(1));
    p.check(chooserDone(rig, std::chrono::seconds(20)), "the fourth export chooser did not end");
    p.check(rig.browser().footer().message() == "Wrote " + written,
            "choosing the pack itself said '" + rig.browser().footer().message() + "'");
    p.check(presets_test::readBytes(written) != "kept", "the chosen pack was not replaced");

    writeStandIn(bin, "zenity", written);
    rig.click(rig.footerButton(2));
    rig.click(rig.menuEntry("Other file..."));
    p.check(chooserDone(rig, std::chrono::seconds(20)), "the import chooser did not end");
    p.check(rig.browser().footer().message() == "Imported as \"Bass_2\"",
            "Other file... said '" + rig.browser().footer().message() + "'");
    p.check(recordedArgs(bin, "zenity") ==
                std::vector<std::string>{"--file-selection", "--title=Import preset pack",
                                         "--file-filter=Preset pack | *.mirzobaltekpack",
                                         "--file-filter=All files | *"},
            "the open dialog got other arguments");

    // No configuration home: no default path, the same filter.
    rig.restart(false);
    rig.click(rig.layout().presetName);
    rig.click(rig.folderRow("Factory Presets"));
    writeStandIn(bin, "zenity", dir / "Factory");
    rig.click(rig.footerButton(1));
    p.check(chooserDone(rig, std::chrono::seconds(20)), "the second export chooser did not end");
    p.check(recordedArgs(bin, "zenity") == saveArgs(""), "the save dialog without a path differs");
    p.check(fs::exists(dir / "Factory.mirzobaltekpack"), "no pack of the factory presets");
    return p.exitCode();
}

TEST(PresetChooserFreshProcess, ImportWithNeitherPacksNorChooserSaysSo) {
    if (!gui_test::haveDisplay()) GTEST_SKIP() << "no X server with XTEST";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(importWithNeitherPacksNorChooser()), ::testing::ExitedWithCode(0), "");
}

TEST(PresetChooserFreshProcess, ExportAsAndOtherFileUseThePackExtension) {
    if (!gui_test::haveDisplay()) GTEST_SKIP() << "no X server with XTEST";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(exportAsAndOtherFileWithAStandIn()), ::testing::ExitedWithCode(0), "");
}

// The real zenity under the X server, driven with xdotool like a user. Set MB_NO_X to skip on a
// machine without X.
class PresetChooserDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        bool skip = false;
        const std::string missing = chooser_test::desktopMissing(skip);
        if (skip) GTEST_SKIP() << missing;
        ASSERT_EQ(missing, "");
        // zenity records recently used files under HOME; keep that inside the test's folder.
        home.emplace("HOME", rig.home());
        dataHome.emplace("XDG_DATA_HOME", rig.home() + "/data");
        rig.start();
        rig.click(rig.layout().presetName);
        rig.click(rig.footerButton(2));
        ASSERT_TRUE(rig.browser().footer().menuOpen());
    }

    PresetRig rig;
    std::optional<ScopedEnv> home;
    std::optional<ScopedEnv> dataHome;
};

std::string midiOf(const std::vector<int>& notes) {
    std::vector<std::uint16_t> steps;
    for (const int note : notes) {
        plugincore::Step step;
        step.note = note;
        steps.push_back(step.pack());
    }
    mirzobaltek::MidiExport midi;
    midi.steps = steps.data();
    midi.stepCount = static_cast<std::int32_t>(steps.size());
    const std::vector<std::uint8_t> bytes = mirzobaltek::patternToMidiFile(midi);
    return {bytes.begin(), bytes.end()};
}

TEST_F(PresetChooserDesktop, PatternFolderImportsMidiAndPatternFiles) {
    const fs::path src = fs::path(rig.home()) / "my patterns";
    constexpr auto rw = fs::perms::owner_read | fs::perms::owner_write;
    writeFile(src / "Acid" / "One.pat", "C-3 1 0 1\nD#3 1 1 0\nG-2 1 0 0\n", rw);
    writeFile(src / "Acid" / "Two.mid", midiOf({0, 3, 7, 10}), rw);
    writeFile(src / "Deep" / "Three.midi", midiOf({5}), rw);
    writeFile(src / "readme.txt", "not a pattern", rw);

    rig.click(rig.menuEntry(kImportMenuExtras[2]));
    // The chooser is open and the editor goes on: the tick came back and the browser is there.
    ASSERT_TRUE(rig.browser().footer().choosing());
    EXPECT_TRUE(rig.browser().isOpen());
    EXPECT_FALSE(rig.browser().footer().menuOpen());

    EXPECT_TRUE(chooseInDialog("Import a folder of patterns", src.string(),
                               [&](std::chrono::seconds limit) { return chooserDone(rig, limit); }))
        << "the folder dialog did not answer";
    EXPECT_EQ(rig.browser().footer().message(), "Imported as \"Acid\"");
    EXPECT_EQ(rig.browser().folder(), "Acid");
    EXPECT_EQ(rig.browser().items().size(), 2u);
    for (const char* file :
         {"Acid/One.mirzobaltek", "Acid/Two.mirzobaltek", "Deep/Three.mirzobaltek"})
        EXPECT_TRUE(fs::exists(rig.userDir() + "/" + file)) << file;
}

// A window closed while its chooser is open takes the chooser with it.
TEST_F(PresetChooserDesktop, ClosingTheEditorEndsAnOpenChooser) {
    rig.click(rig.menuEntry(kImportMenuExtras[2]));
    ASSERT_TRUE(rig.browser().footer().choosing());
    const std::string title = "Import a folder of patterns";
    ASSERT_EQ(std::system(("timeout 30 " + dialogSearch(title) + " >/dev/null 2>&1").c_str()), 0)
        << "the dialog did not appear";
    rig.stop();
    EXPECT_TRUE(dialogGone(title)) << "the dialog's window stayed";
}

} // namespace
