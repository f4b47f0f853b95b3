/*
 * Drives the editor over the real preset library. The constructor points XDG_CONFIG_HOME at a
 * temporary directory, writePreset saves user presets there through the library, and start builds
 * a LibraryDelegate and then a WindowRig over it; the tests write their presets before start. The
 * view and geometry helpers find the bar, browser and save dialog in the running window and turn a
 * folder name, list index or menu text into the rectangle to click, so they need a started rig.
 * restart can also take the configuration home away by clearing XDG_CONFIG_HOME and HOME.
 */
#include "gui/preset_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "gui/core/presets/preset_list.h"
#include "params/param_table.h"
#include "presets/core/locations.h"
#include "presets/instrument_presets.h"
#include "presets/library.h"

namespace gui_test {

using plugincore::Rect;

PresetRig::PresetRig() {
    config_.emplace("XDG_CONFIG_HOME", temp_.path());
}

// stop runs first so the window and delegate go while the environment they were built in still
// holds; only then are the HOME and XDG_CONFIG_HOME overrides undone.
PresetRig::~PresetRig() {
    stop();
    noHome_.reset();
    noXdg_.reset();
}

// Each start makes a fresh delegate, so loads and rescans count from zero; the WindowRig holds
// *delegate_, so it is made after it here and reset before it in stop.
void PresetRig::start(LibraryDelegate::AfterImport afterImport, double scale) {
    delegate_ = std::make_unique<LibraryDelegate>(afterImport);
    rig_ = std::make_unique<WindowRig>(*delegate_, scale);
}

void PresetRig::stop() {
    rig_.reset();
    delegate_.reset();
}

// The earlier overrides are dropped first, so restart(true) brings the configuration home back
// after a restart(false); start then runs with its defaults.
void PresetRig::restart(bool configHome) {
    stop();
    noHome_.reset();
    noXdg_.reset();
    if (!configHome) {
        noXdg_.emplace("XDG_CONFIG_HOME", std::nullopt);
        noHome_.emplace("HOME", std::nullopt);
    }
    start();
}

void PresetRig::writeNumbered(const char* format, int count) {
    for (int i = 0; i < count; ++i) {
        char input[64];
        std::snprintf(input, sizeof(input), format, i);
        writePreset(input, 0.3);
    }
}

// Every parameter is at its table default except the cutoff, with a freshly made pattern. A failed
// save is reported as a test failure with the library's error, and the test goes on.
std::string PresetRig::writePreset(const std::string& input, double cutoff) {
    std::vector<plugincore::PresetValue> values;
    for (std::uint32_t id = 0; id < mirzobaltek::kParamCount; ++id)
        values.push_back(
            {id, id == mirzobaltek::kParamCutoff ? cutoff : mirzobaltek::kParams[id].defaultValue});
    const auto pattern = std::make_unique<mirzobaltek::PatternData>();
    std::string path, error;
    EXPECT_TRUE(mirzobaltek::saveUserPreset(input, values, *pattern, path, error)) << error;
    return path;
}

std::string PresetRig::userDir() const {
    return mirzobaltek::userPresetDir();
}

std::string PresetRig::packDir() const {
    return plugincore::presetPackDir(mirzobaltek::presetContext());
}

plugincore::PresetBarView& PresetRig::bar() {
    return *rig_->window().findView<plugincore::PresetBarView>();
}

plugincore::PresetBrowserView& PresetRig::browser() {
    return *rig_->window().findView<plugincore::PresetBrowserView>();
}

plugincore::SaveDialogView& PresetRig::dialog() {
    return *rig_->window().findView<plugincore::SaveDialogView>();
}

plugincore::Layout PresetRig::layout() const {
    // Rebuilt on each call from the spec and whether the advanced panel is open, so the rectangles
    // match the window as it is now.
    return plugincore::buildLayout(rig_->spec(), rig_->window().isAdvancedOpen());
}

void PresetRig::click(const Rect& r, int button) {
    rig_->click(r.x + r.w / 2.0, r.y + r.h / 2.0, button);
}

// Row 0 before scrolling is All (nullopt, index -1) and folder i sits at row i + 1. E.g. F24 at
// index 25 with folderScroll 7 lands in slot 19.
Rect PresetRig::folderRow(const std::optional<std::string>& name) {
    plugincore::PresetBrowserView& b = browser();
    const int index = name ? b.presets().folderIndex(*name) : -1;
    // The message is streamed only on failure, and then name is set, so *name is never read when
    // it is empty.
    EXPECT_TRUE(!name || index >= 0) << "no folder " << *name;
    const plugincore::BrowserGeometry g = b.geometry();
    const int slot = index + 1 - b.folderScroll();
    EXPECT_TRUE(slot >= 0 && slot < g.visibleRows) << "folder row not in view";
    return g.folderRow(slot);
}

// Items sit two to a row: item k goes in column k % 2 and row k / 2 less the scroll. E.g. k = 30
// at scroll 5 gives column 0, row 10.
Rect PresetRig::itemCell(int index) {
    plugincore::PresetBrowserView& b = browser();
    const std::vector<int>& items = b.items();
    const auto at = std::find(items.begin(), items.end(), index);
    EXPECT_NE(at, items.end()) << "preset " << index << " is not in the selected folder";
    const int k = static_cast<int>(at - items.begin());
    const int row = k / 2 - b.scroll();
    const plugincore::BrowserGeometry g = b.geometry();
    EXPECT_TRUE(row >= 0 && row < g.visibleRows) << "preset " << index << " is not in view";
    return g.itemCell(k % 2, row);
}

// The entry's position in menuEntries, which depends on the geometry, picks its rectangle.
Rect PresetRig::menuEntry(const std::string& text) {
    plugincore::PresetBrowserView& b = browser();
    const plugincore::BrowserGeometry g = b.geometry();
    const std::vector<std::string> entries = b.footer().menuEntries(g);
    const auto at = std::find(entries.begin(), entries.end(), text);
    EXPECT_NE(at, entries.end()) << "no menu entry " << text;
    return b.footer().menuEntry(g, static_cast<int>(at - entries.begin()));
}

Rect PresetRig::footerButton(int i) {
    return browser().geometry().footerButton(i);
}

// Returns the first entry with that name in the whole list, or -1 if there is none.
int PresetRig::indexOf(const std::string& name) const {
    const auto& list = delegate_->list();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name) return static_cast<int>(i);
    return -1;
}

} // namespace gui_test
