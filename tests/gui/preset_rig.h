#pragma once

// The editor over the real preset library, for the tests of the preset bar, the browser and the
// save dialog: a temporary configuration home, a LibraryDelegate on it and the window, plus the
// places to click in design units and the regions' state to look at.

#include <memory>
#include <optional>
#include <string>

#include "gui/core/presets/preset_bar_view.h"
#include "gui/core/presets/preset_browser_view.h"
#include "gui/core/presets/save_dialog_view.h"
#include "gui/core/window/draw.h"
#include "gui/core/window/layout.h"
#include "gui/library_delegate.h"
#include "gui/window_rig.h"
#include "presets/preset_test_support.h"

namespace gui_test {

class PresetRig {
public:
    // XDG_CONFIG_HOME points into a fresh folder until the rig goes.
    PresetRig();
    ~PresetRig();
    PresetRig(const PresetRig&) = delete;
    PresetRig& operator=(const PresetRig&) = delete;

    // Opens the editor (after the test has put its files in place).
    void start(LibraryDelegate::AfterImport afterImport = LibraryDelegate::AfterImport::SamePreset,
               double scale = 1.0);
    // Closes the editor, as a host does when it destroys the plug-in's window.
    void stop();
    // Closes the editor and opens it again, with the configuration home or with neither
    // XDG_CONFIG_HOME nor HOME set.
    void restart(bool configHome = true);

    // Writes a user preset the way the library saves one ("Folder/Name" or "Name"), with the
    // cutoff at the given plain value (0..1) and everything else at its default; returns its
    // path.
    std::string writePreset(const std::string& input, double cutoff);
    // Writes count presets named by format with the numbers 0 .. count - 1 ("F%02d/One").
    void writeNumbered(const char* format, int count);
    std::string userDir() const;
    std::string packDir() const;
    const std::string& home() const { return temp_.path(); }

    WindowRig& window() { return *rig_; }
    LibraryDelegate& delegate() { return *delegate_; }
    plugincore::PresetBarView& bar();
    plugincore::PresetBrowserView& browser();
    plugincore::SaveDialogView& dialog();
    plugincore::Layout layout() const;

    // A press and release of button at the middle of r.
    void click(const plugincore::Rect& r, int button = 1);
    // The folder row of name (nullopt: All), scrolled into view first; fails the test when the
    // browser does not show it.
    plugincore::Rect folderRow(const std::optional<std::string>& name);
    // The cell of the preset at list index, which must be on screen.
    plugincore::Rect itemCell(int index);
    // The import menu's entry whose text is text.
    plugincore::Rect menuEntry(const std::string& text);
    // Footer buttons: 0 EXPORT, 1 EXPORT AS..., 2 IMPORT....
    plugincore::Rect footerButton(int i);

    // List index of the first preset with this name, -1 for none.
    int indexOf(const std::string& name) const;

private:
    presets_test::TempDir temp_;
    std::optional<presets_test::ScopedEnv> config_;
    std::optional<presets_test::ScopedEnv> noXdg_;
    std::optional<presets_test::ScopedEnv> noHome_;
    std::unique_ptr<LibraryDelegate> delegate_;
    std::unique_ptr<WindowRig> rig_;
};

} // namespace gui_test
