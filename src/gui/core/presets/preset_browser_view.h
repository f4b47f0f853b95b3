#pragma once

// The preset browser: an overlay opened from the preset bar's name box that lists the plug-in's
// presets by folder. A folder column on the left (All, the folders with their counts, Unfiled for
// presets without one), the selected folder's presets in two columns beside it, scrolled with the
// wheel or Up and Down; a click on a preset loads it and closes the browser, a click outside the
// panel or any other key closes it. The footer (browser_footer.h) exports and imports packs.
//
// The selected folder is held by name, so it stays the same folder when an import adds folders
// before it. When the folders need more rows than the panel shows, the wheel over the folder
// column scrolls them.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/core/presets/browser_footer.h"
#include "gui/core/presets/preset_browser_geometry.h"
#include "gui/core/window/view.h"

namespace plugincore {

class PresetList;

class PresetBrowserView final : public View {
public:
    PresetBrowserView(WindowContext& ctx, std::shared_ptr<PresetList> presets);

    // Opens the browser on the current preset's folder with that preset in the middle of the
    // panel.
    void open();
    void close();
    bool isOpen() const { return open_; }

    // The selected folder's name, nullopt for All.
    const std::optional<std::string>& folder() const { return folder_; }
    int scroll() const { return scroll_; }
    int folderScroll() const { return folderScroll_; }
    const PresetList& presets() const { return *presets_; }
    // The preset list indices shown, in order.
    const std::vector<int>& items();
    BrowserGeometry geometry();
    // The preset list index of the item whose cell holds the point, -1 for none.
    int itemAt(double x, double y);
    // -1 for the All row, a folders() index for a folder row, -2 for none.
    int folderAt(double x, double y);
    const BrowserFooter& footer() const { return footer_; }

    void paint(cairo_t* cr) override;
    void idle() override;
    PressResult press(const Press& p) override;
    bool hover(double x, double y) override;
    bool key(const Key& k) override;
    void dismiss(Dismiss why) override;

private:
    void syncItems();
    int selectedFolderIndex() const;
    void selectFolder(int index);
    void scrollBy(int rows);
    void scrollFoldersBy(int rows);
    void paintFolders(cairo_t* cr, const BrowserGeometry& g);
    void paintItems(cairo_t* cr, const BrowserGeometry& g);

    std::shared_ptr<PresetList> presets_;
    BrowserFooter footer_;
    bool open_ = false;
    std::optional<std::string> folder_;
    int scroll_ = 0;       // first item row shown
    int folderScroll_ = 0; // first folder row shown (row 0 is All)
    int hoverItem_ = -1;
    int hoverFolder_ = -2;

    std::vector<int> items_;
    unsigned itemsGeneration_ = 0;
    std::optional<std::string> itemsFolder_;
    bool itemsValid_ = false;
};

} // namespace plugincore
