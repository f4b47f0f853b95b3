// The preset bar, the browser and the save dialog through the built module, over the real preset
// library in a temporary configuration home: a click in the browser loads a preset and the host
// hears of it (params rescan, preset-load loaded), next wraps from the last preset to the first,
// a typed "Folder/Name" saves into a new folder, SAVE after an import replaces the current
// preset's own file, "Pattern folder..." with the real zenity imports a folder of MIDI and pattern
// files, and a file chooser still open when the host destroys the editor ends with it.

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/editor_rig.h"
#include "gui/chooser_test_support.h"
#include "gui/core/presets/preset_browser_geometry.h"
#include "gui/core/presets/preset_list.h"
#include "gui/core/window/gui_delegate.h"
#include "gui/core/window/layout.h"
#include "gui/gui_fakes.h"
#include "gui/instrument_window.h"
#include "params/param_table.h"
#include "presets/core/locations.h"
#include "presets/instrument_presets.h"
#include "presets/library.h"
#include "presets/preset_test_support.h"

using editor_test::EditorRig;
using presets_test::ScopedEnv;
using presets_test::TempDir;
using namespace mirzobaltek;

namespace {

namespace fs = std::filesystem;

// The instrument's window description, as the module's editor is built from it.
const plugincore::WindowSpec& spec() {
    static gui_test::FakePatterns patterns;
    static gui_test::FakeHost host;
    static const plugincore::WindowSpec s = windowSpecFor(&patterns, &host);
    return s;
}

// The cutoff a preset file holds (plain value), nullopt when it does not read.
std::optional<double> cutoffIn(const std::string& path) {
    plugincore::PresetData data;
    std::string error;
    if (!parsePresetFile(path, data, error)) return std::nullopt;
    for (const plugincore::PresetValue& v : data.values)
        if (v.id == kParamCutoff) return v.value;
    return std::nullopt;
}

plugincore::Rect basicLayoutRect(plugincore::Rect plugincore::Layout::*member) {
    return plugincore::buildLayout(spec(), false).*member;
}

class EditorPresets : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gui_test::haveDisplay()) GTEST_SKIP() << "no X server with XTEST";
    }

    // Opens the editor once the test has put its presets in place.
    void open(editor_test::RigOptions options = {}) {
        rig = std::make_unique<EditorRig>(options);
        delegate = rig->inst->guiDelegate();
        ASSERT_NE(delegate, nullptr);
    }

    // A user preset as the library saves one, with the cutoff at the given plain value.
    void writePreset(const std::string& input, double cutoff) {
        std::vector<plugincore::PresetValue> values;
        for (std::uint32_t id = 0; id < kParamCount; ++id)
            values.push_back({id, id == kParamCutoff ? cutoff : kParams[id].defaultValue});
        const auto pattern = std::make_unique<PatternData>();
        std::string path, error;
        ASSERT_TRUE(saveUserPreset(input, values, *pattern, path, error)) << error;
    }

    void click(const plugincore::Rect& r) { rig->click(r.x + r.w / 2.0, r.y + r.h / 2.0); }

    // The plug-in's list as the editor sees it.
    plugincore::PresetList list() {
        plugincore::PresetList l;
        l.refresh(*delegate, plugincore::PresetList::Current::FromDelegate);
        return l;
    }

    // Where the browser's parts lie while it shows folder (nullopt: All) scrolled to the top, as
    // it is after a folder was picked or when it opens without a current preset.
    plugincore::BrowserGeometry geometry(const std::optional<std::string>& folder) {
        const plugincore::PresetList l = list();
        const int index = folder ? l.folderIndex(*folder) : -1;
        EXPECT_TRUE(!folder || index >= 0) << "no folder " << *folder;
        return plugincore::browserGeometry(spec().baseWidth, spec().baseHeight,
                                           static_cast<int>(l.itemsIn(index).size()),
                                           static_cast<int>(l.folders().size()));
    }
    plugincore::Rect folderRow(const std::optional<std::string>& shown, const std::string& name) {
        return geometry(shown).folderRow(list().folderIndex(name) + 1);
    }
    // The cell of the preset named name in folder, which the browser shows from the top.
    plugincore::Rect itemCell(const std::string& folder, const std::string& name) {
        const plugincore::PresetList l = list();
        const std::vector<int> items = l.itemsIn(l.folderIndex(folder));
        for (std::size_t k = 0; k < items.size(); ++k)
            if (l.entries()[static_cast<std::size_t>(items[k])].name == name)
                return geometry(folder).itemCell(static_cast<int>(k % 2), static_cast<int>(k / 2));
        ADD_FAILURE() << "no preset " << name << " in " << folder;
        return {};
    }
    // The import menu's entry i of n, which grows upwards from the footer.
    static plugincore::Rect menuEntry(const plugincore::BrowserGeometry& g, int i, int n) {
        return {g.panel.x + 246.0, g.footerTop() - 4.0 - 20.0 * (n - i), 260.0, 20.0};
    }

    // True once the host has heard of count loads on its main thread: at once when its timer
    // ticks the editor, at its on_main_thread call when the editor's own clock thread loaded.
    bool hostHeardLoads(std::size_t count) {
        const clap_plugin_t* plugin = rig->inst->clapPlugin();
        return rig->waitUntil([&] {
            plugin->on_main_thread(plugin);
            return rig->host.presetLoadReports.size() >= count;
        });
    }

    std::string currentPath() {
        const std::vector<plugincore::GuiPreset> presets = delegate->guiPresets();
        const int current = delegate->guiCurrentPreset();
        if (current < 0 || current >= static_cast<int>(presets.size())) return "<none>";
        return presets[static_cast<std::size_t>(current)].path;
    }

    TempDir home;
    ScopedEnv config{"XDG_CONFIG_HOME", home.path()};
    std::unique_ptr<EditorRig> rig;
    plugincore::GuiDelegate* delegate = nullptr;
};

// With the host's timer, and with the editor's own clock thread (the parameter).
class EditorPresetsLoad : public EditorPresets, public ::testing::WithParamInterface<bool> {};

TEST_P(EditorPresetsLoad, AClickInTheBrowserLoadsAndTheHostRescans) {
    writePreset("Bass/Alpha", 0.2);
    writePreset("Bass/Beta", 0.3);
    writePreset("Lead/Gamma", 0.7);
    editor_test::RigOptions options;
    options.timerSupport = GetParam();
    open(options);
    ASSERT_EQ(delegate->guiCurrentPreset(), -1);

    click(basicLayoutRect(&plugincore::Layout::presetName));
    click(folderRow(std::nullopt, "Lead"));
    click(itemCell("Lead", "Gamma"));
    ASSERT_TRUE(hostHeardLoads(1)) << "the host did not hear of the load";
    EXPECT_EQ(rig->host.rescanCount, 1);
    EXPECT_EQ(rig->host.lastRescanFlags, CLAP_PARAM_RESCAN_VALUES | CLAP_PARAM_RESCAN_TEXT);
    EXPECT_FALSE(rig->host.presetLoadReports[0].error);
    EXPECT_EQ(rig->host.presetLoadReports[0].location, userPresetDir() + "/Lead/Gamma.mirzobaltek");
    EXPECT_NEAR(rig->value(kParamCutoff), 0.7, 1e-3);
    const std::vector<plugincore::GuiPreset> presets = delegate->guiPresets();
    ASSERT_EQ(delegate->guiCurrentPreset(), static_cast<int>(presets.size()) - 1)
        << "Lead/Gamma is the last preset";

    // The browser closed with the load; next goes past the last preset to the first.
    click(basicLayoutRect(&plugincore::Layout::nextPreset));
    ASSERT_TRUE(hostHeardLoads(2));
    EXPECT_EQ(delegate->guiCurrentPreset(), 0);
    EXPECT_EQ(rig->host.rescanCount, 2);
    EXPECT_EQ(rig->host.presetLoadReports[1].loadKey, presets[0].builtinKey);
    // And previous back again.
    click(basicLayoutRect(&plugincore::Layout::prevPreset));
    ASSERT_TRUE(hostHeardLoads(3));
    EXPECT_EQ(delegate->guiCurrentPreset(), static_cast<int>(presets.size()) - 1);
    EXPECT_NEAR(rig->value(kParamCutoff), 0.7, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(HostTimerAndClockThread, EditorPresetsLoad, ::testing::Bool());

TEST_F(EditorPresets, SaveIntoANewFolderByTypingAndEnter) {
    open();
    click(basicLayoutRect(&plugincore::Layout::saveButton));
    for (const char* c = "My Line"; *c != '\0'; ++c)
        rig->input.key(XK_BackSpace);
    rig->type("Bass/My Line");
    rig->input.key(XK_Return);
    rig->settle();

    const std::string file = userPresetDir() + "/Bass/My_Line.mirzobaltek";
    ASSERT_TRUE(rig->waitUntil([&] { return fs::exists(file); })) << "no file " << file;
    EXPECT_EQ(currentPath(), file);
    const plugincore::PresetList l = list();
    ASSERT_GE(l.folderIndex("Bass"), 0) << "no folder Bass in the list";
    ASSERT_NE(l.currentEntry(), nullptr);
    EXPECT_EQ(l.currentEntry()->name, "My Line");
    EXPECT_EQ(l.currentEntry()->folder, "Bass");
}

// An import adds a folder in front of the current preset's; SAVE then still offers that preset
// and replaces its own file, and the plug-in still names it as current.
TEST_F(EditorPresets, SaveAfterAnImportReplacesTheCurrentPresetsFile) {
    writePreset("Zeta/Mine", 0.2);
    open();
    click(basicLayoutRect(&plugincore::Layout::presetName));
    click(folderRow(std::nullopt, "Zeta"));
    click(itemCell("Zeta", "Mine"));
    const std::string mine = userPresetDir() + "/Zeta/Mine.mirzobaltek";
    ASSERT_EQ(currentPath(), mine);

    std::string error;
    const std::string packDir = plugincore::presetPackDir(presetContext());
    fs::create_directories(packDir);
    ASSERT_TRUE(
        delegate->guiExportPack("Factory Presets", packDir + "/Factory.mirzobaltekpack", error))
        << error;
    click(basicLayoutRect(&plugincore::Layout::presetName));
    // The browser opens on Zeta; IMPORT... lists the pack first, then the chooser's entries.
    const plugincore::BrowserGeometry g = geometry("Zeta");
    click(g.footerButton(2));
    const int entries = 1 + (plugincore::fileDialogAvailable() ? 3 : 0);
    click(menuEntry(g, 0, entries));
    ASSERT_TRUE(rig->waitUntil([&] { return fs::exists(userPresetDir() + "/Factory_Presets"); }));
    rig->settle();
    EXPECT_EQ(currentPath(), mine);
    // A press outside the panel closes the browser.
    rig->click(700.0, 40.0);

    rig->hostSets(kParamCutoff, 0.9);
    click(basicLayoutRect(&plugincore::Layout::saveButton));
    rig->input.key(XK_Return);
    rig->settle();
    ASSERT_TRUE(rig->waitUntil([&] { return cutoffIn(mine).value_or(-1.0) > 0.85; }))
        << "the current preset's file was not replaced";
    EXPECT_NEAR(cutoffIn(mine).value_or(-1.0), 0.9, 1e-3);
    EXPECT_EQ(currentPath(), mine);
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(userPresetDir()))
        files += entry.path().extension() == ".mirzobaltek";
    EXPECT_EQ(files, 1 + 30) << "SAVE made a file of its own";
}

// "Pattern folder..." with the real zenity, driven by xdotool like a user: the editor opens the
// folder dialog and goes on meanwhile.
class EditorPresetsDesktop : public EditorPresets {
protected:
    void SetUp() override {
        EditorPresets::SetUp();
        if (IsSkipped()) return;
        bool skip = false;
        const std::string missing = chooser_test::desktopMissing(skip);
        if (skip) GTEST_SKIP() << missing;
        ASSERT_EQ(missing, "");
        // zenity keeps its recently used files under HOME.
        userHome.emplace("HOME", home.path());
        dataHome.emplace("XDG_DATA_HOME", home.path() + "/data");
        open();
        click(basicLayoutRect(&plugincore::Layout::presetName));
        const plugincore::BrowserGeometry g = geometry(std::nullopt);
        click(g.footerButton(2));
        // No packs: the chooser's three entries, the folder last.
        click(menuEntry(g, 2, 3));
    }

    static constexpr const char* kTitle = "Import a folder of patterns";
    std::optional<ScopedEnv> userHome;
    std::optional<ScopedEnv> dataHome;
};

// A MIDI file of one track with one middle C.
std::string oneNoteMidi() {
    // Format 0, one track, 96 ticks per quarter note.
    std::string midi("MThd\0\0\0\6\0\0\0\1\0\x60", 14);
    // A note on, its note off a quarter later, the end of the track.
    midi += std::string("MTrk\0\0\0\x0c", 8);
    midi += std::string("\0\x90\x3c\x64\x60\x80\x3c\0\0\xff\x2f\0", 12);
    return midi;
}

TEST_F(EditorPresetsDesktop, PatternFolderImportsMidiAndPatternFiles) {
    const fs::path src = fs::path(home.path()) / "my patterns";
    constexpr auto rw = fs::perms::owner_read | fs::perms::owner_write;
    chooser_test::writeFile(src / "Acid" / "One.pat", "C-3 1 0 1\nD#3 1 1 0\nG-2 1 0 0\n", rw);
    chooser_test::writeFile(src / "Acid" / "Two.mid", oneNoteMidi(), rw);
    chooser_test::writeFile(src / "readme.txt", "not a pattern", rw);

    const std::string acid = userPresetDir() + "/Acid";
    EXPECT_TRUE(chooser_test::chooseInDialog(kTitle, src.string(), [&](std::chrono::seconds) {
        return rig->waitUntil([&] { return fs::exists(acid + "/Two.mirzobaltek"); });
    })) << "the folder dialog did not answer";
    EXPECT_TRUE(fs::exists(acid + "/One.mirzobaltek"));
    const plugincore::PresetList l = list();
    const int folder = l.folderIndex("Acid");
    ASSERT_GE(folder, 0) << "the plug-in's list has no folder Acid";
    EXPECT_EQ(l.countIn(folder), 2);
}

// The host destroys the editor while the dialog is open: the dialog goes with it.
TEST_F(EditorPresetsDesktop, DestroyingTheEditorEndsAnOpenChooser) {
    ASSERT_EQ(
        std::system(
            ("timeout 30 " + chooser_test::dialogSearch(kTitle) + " >/dev/null 2>&1").c_str()),
        0)
        << "the dialog did not appear";
    rig->inst->guiDestroy();
    EXPECT_TRUE(chooser_test::dialogGone(kTitle)) << "the dialog's window stayed";
}

} // namespace
