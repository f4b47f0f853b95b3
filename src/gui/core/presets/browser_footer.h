#pragma once

// The preset browser's footer: EXPORT writes the selected folder as a pack where the plug-in
// keeps packs, EXPORT AS... asks where (only with a file chooser), IMPORT... opens a menu of the
// packs found and, with a file chooser, "Other file...", "Pattern file..." and "Pattern
// folder...". Beside the buttons a line tells what happened.
//
// A file chooser is an external program that stays open as long as the user likes: it runs in the
// background and the window's tick polls it, so the host and the editor go on meanwhile. Whatever
// it answers is acted on even when the browser was closed in between; the outcome is then shown
// at the next opening. The chooser ends with the window. File work (reading a pack, writing one)
// runs outside the window's lock.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/core/desktop/filedialog.h"
#include "gui/core/presets/preset_browser_geometry.h"
#include "gui/core/window/view.h"

namespace plugincore {

class PresetList;

class BrowserFooter {
public:
    // imported is called with the folder an import went into, after the list was taken again.
    BrowserFooter(WindowContext& ctx, std::shared_ptr<PresetList> presets,
                  std::function<void(const std::string&)> imported);

    // The browser opened or closed: an opening clears the message unless it tells of something
    // that finished while the browser was closed.
    void opened();
    void closed();

    void paint(cairo_t* cr, const BrowserGeometry& g, bool folderChosen);
    // A left press: true when it hit a footer button, which then acted. folder is the selected
    // folder, nullopt for All.
    bool press(double x, double y, const BrowserGeometry& g,
               const std::optional<std::string>& folder);
    // A left press while the import menu is open: an entry acts, anything else closes the menu.
    void pressMenu(double x, double y, const BrowserGeometry& g);
    // Tracks the pointer over the buttons and the menu; true when a mark moved.
    bool hover(double x, double y, const BrowserGeometry& g);
    // Polls a running file chooser.
    void idle();

    bool menuOpen() const { return menuOpen_; }
    void closeMenu();
    const std::string& message() const { return message_; }
    bool choosing() const { return run_ != nullptr; }
    // The import menu's entries as shown: pack file names, then the chooser's entries.
    std::vector<std::string> menuEntries(const BrowserGeometry& g) const;
    Rect menuEntry(const BrowserGeometry& g, int i) const;

    // The text after the last '.' of the path's file name, or "pack" when there is none.
    static std::string packExtensionFromPath(const std::string& path);

private:
    enum class Button { Export = 0, ExportAs = 1, Import = 2 };
    struct Pending {
        bool exporting = false;
        std::string folder;    // for an export
        std::string extension; // for an export
    };

    int packsShown(const BrowserGeometry& g) const;
    Rect menuBox(const BrowserGeometry& g) const;
    int menuEntryAt(double x, double y, const BrowserGeometry& g) const;
    int buttonAt(double x, double y, const BrowserGeometry& g) const;
    std::string packExtension() const;

    void setMessage(std::string text);
    void exportPack(const std::optional<std::string>& folder, bool ask);
    // Writes the pack to what a save dialog chose, with the extension added when it lacks it.
    void exportTo(const std::string& folder, const std::string& chosen,
                  const std::string& extension);
    void writePack(const std::string& folder, const std::string& path);
    void openImportMenu();
    void importPack(const std::string& path);
    void choose(std::unique_ptr<ChooserRun> run, Pending pending);

    WindowContext& ctx_;
    std::shared_ptr<PresetList> presets_;
    std::function<void(const std::string&)> imported_;

    std::vector<std::string> packs_;
    bool menuOpen_ = false;
    int menuHover_ = -1;
    int buttonHover_ = -1;
    std::string message_;
    bool shown_ = false;  // the browser is open
    bool unseen_ = false; // message_ arrived while it was closed

    std::unique_ptr<ChooserRun> run_;
    Pending pending_;
};

} // namespace plugincore
