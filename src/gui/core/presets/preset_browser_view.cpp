/*
 * Runs the preset browser overlay: it derives the shown preset indices from the shared PresetList
 * and the selected folder, lays everything out through browserGeometry, paints folders, items and
 * footer, and routes wheel, clicks, hover and keys. items_ is a cache keyed by the list's
 * generation and the selected folder's name; syncItems rebuilds it and clamps both scroll offsets,
 * and geometry calls syncItems first, so any method that reads the geometry sees current items.
 * Folder indices use -1 for All and -2 for no row, and folder row r shows folder r - 1 because row
 * 0 is All. The footer shares the list and reports an import back through a callback that selects
 * the imported folder.
 */
#include "gui/core/presets/preset_browser_view.h"

#include <X11/keysym.h>
#include <cairo.h>

#include <algorithm>
#include <utility>

#include "gui/core/presets/preset_list.h"
#include "gui/core/window/overlay_frame.h"
#include "gui/core/window/window_spec.h"

namespace plugincore {

namespace {

// Matches the -1 that PresetList::countIn and itemsIn read as the whole list.
constexpr int kAllRow = -1;
// Also the initial value of hoverFolder_.
constexpr int kNoRow = -2;

} // namespace

// presets is copied rather than moved because footer_ needs it too; presets_ is declared before
// footer_, so it is set when the footer is built.
PresetBrowserView::PresetBrowserView(WindowContext& ctx, std::shared_ptr<PresetList> presets)
    : View(ctx), presets_(presets), footer_(ctx, presets, [this](const std::string& folder) {
          // An import lands in a folder of its own: show it from the top.
          selectFolder(presets_->folderIndex(folder));
      }) {}

// The items follow the list and the selected folder; a folder that is gone selects All.
void PresetBrowserView::syncItems() {
    // Nothing to do while the cached items still belong to this copy of the list and this folder.
    if (itemsValid_ && itemsGeneration_ == presets_->generation() && itemsFolder_ == folder_)
        return;
    // Must come before itemsIn: a folder gone after a refresh falls back to All.
    if (folder_ && presets_->folderIndex(*folder_) < 0) folder_.reset();
    items_ = presets_->itemsIn(selectedFolderIndex());
    itemsGeneration_ = presets_->generation();
    itemsFolder_ = folder_;
    itemsValid_ = true;
    // The cache fields are set before geometry() is called, so its own call to syncItems returns
    // at once instead of recursing.
    const BrowserGeometry g = geometry();
    // A shorter list can leave the old offsets past the end; clamping keeps them in [0, max].
    scroll_ = std::clamp(scroll_, 0, g.maxScroll());
    folderScroll_ = std::clamp(folderScroll_, 0, g.maxFolderScroll());
}

const std::vector<int>& PresetBrowserView::items() {
    syncItems();
    return items_;
}

int PresetBrowserView::selectedFolderIndex() const {
    // A held name no longer present also yields -1, so it reads as All.
    return folder_ ? presets_->folderIndex(*folder_) : kAllRow;
}

BrowserGeometry PresetBrowserView::geometry() {
    syncItems();
    return browserGeometry(ctx_.spec().baseWidth, ctx_.designHeight(),
                           static_cast<int>(items_.size()),
                           static_cast<int>(presets_->folders().size()));
}

void PresetBrowserView::selectFolder(int index) {
    const auto& folders = presets_->folders();
    // -1 and any out-of-range index select All.
    if (index >= 0 && static_cast<std::size_t>(index) < folders.size())
        folder_ = folders[static_cast<std::size_t>(index)];
    else
        folder_.reset();
    // The new folder shows from its top; the hovered cell would now hold another preset, so it is
    // cleared.
    scroll_ = 0;
    hoverItem_ = -1;
    ctx_.markDirty();
}

void PresetBrowserView::open() {
    // Other overlays are dismissed before this one opens.
    ctx_.dismissOthers(this);
    open_ = true;
    hoverItem_ = -1;
    hoverFolder_ = kNoRow;
    footer_.opened();
    // Keep holds the current entry by identity, so it stays current even if the fresh list moved
    // it.
    presets_->refresh(ctx_.delegate(), PresetList::Current::Keep);
    const GuiPreset* current = presets_->currentEntry();
    // Without a current preset the folder chosen last time stays selected.
    if (current != nullptr) {
        const int index = presets_->folderIndex(current->folder);
        folder_ = index >= 0 ? std::optional<std::string>(current->folder) : std::nullopt;
    }
    const BrowserGeometry g = geometry();
    const auto at = std::find(items_.begin(), items_.end(), presets_->current());
    // Items lie two to a row, so position / 2 is the row: position 7 gives row 3, and with 6
    // visible rows the scroll is clamp(3 - 3) = 0.
    const int row = at == items_.end() ? 0 : static_cast<int>(at - items_.begin()) / 2;
    scroll_ = std::clamp(row - g.visibleRows / 2, 0, g.maxScroll());
    // The selected folder's row is in view too.
    const int folderRow = selectedFolderIndex() + 1;
    // The folder column moves only when the selected row is out of view.
    if (folderRow < folderScroll_ || folderRow >= folderScroll_ + g.visibleRows)
        folderScroll_ = std::clamp(folderRow - g.visibleRows / 2, 0, g.maxFolderScroll());
    ctx_.markDirty();
}

void PresetBrowserView::close() {
    // Closing an already closed browser does not tell the footer or repaint.
    if (!open_) return;
    open_ = false;
    hoverItem_ = -1;
    hoverFolder_ = kNoRow;
    footer_.closed();
    ctx_.markDirty();
}

void PresetBrowserView::scrollBy(int rows) {
    scroll_ = std::clamp(scroll_ + rows, 0, geometry().maxScroll());
    ctx_.markDirty();
}

void PresetBrowserView::scrollFoldersBy(int rows) {
    folderScroll_ = std::clamp(folderScroll_ + rows, 0, geometry().maxFolderScroll());
    ctx_.markDirty();
}

// Hit-testing

int PresetBrowserView::itemAt(double x, double y) {
    const BrowserGeometry g = geometry();
    for (int row = 0; row < g.visibleRows; ++row) {
        for (int col = 0; col < 2; ++col) {
            if (!g.itemCell(col, row).contains(x, y)) continue;
            // Row-major index into items_: two items per row, starting at the scrolled row.
            const std::size_t k = static_cast<std::size_t>((scroll_ + row) * 2 + col);
            // The second cell of an odd-sized list's last row holds no item.
            return k < items_.size() ? items_[k] : -1;
        }
    }
    return -1;
}

int PresetBrowserView::folderAt(double x, double y) {
    const BrowserGeometry g = geometry();
    for (int slot = 0; slot < g.visibleRows; ++slot) {
        const int row = folderScroll_ + slot;
        // Empty slots below the last folder are not hit.
        if (row >= g.folderRows) break;
        // Maps row 0 to -1 (All) and row r to folder r - 1.
        if (g.folderRow(slot).contains(x, y)) return row - 1;
    }
    return kNoRow;
}

// Drawing

void PresetBrowserView::paint(cairo_t* cr) {
    if (!open_) return;
    const Palette& pal = ctx_.spec().palette;
    const BrowserGeometry g = geometry();

    // The first rect covers the whole window; the hint mentions the wheel only when the items
    // overflow.
    drawOverlayFrame(
        cr, pal,
        {{0.0, 0.0, static_cast<double>(designWidth(ctx_.spec())), ctx_.designHeight()},
         g.panel,
         14.0,
         24.0,
         "PRESETS",
         g.itemRows > g.visibleRows ? "click to load, wheel to scroll, click outside to close"
                                    : "click to load, or click outside to close"});
    paintFolders(cr, g);
    paintItems(cr, g);
    footer_.paint(cr, g, folder_.has_value());
}

void PresetBrowserView::paintFolders(cairo_t* cr, const BrowserGeometry& g) {
    const Palette& pal = ctx_.spec().palette;
    const auto& folders = presets_->folders();
    const int selected = selectedFolderIndex();
    for (int slot = 0; slot < g.visibleRows; ++slot) {
        // With folderScroll_ 0, slot 0 gives -1, the All row.
        const int folder = folderScroll_ + slot - 1;
        if (folder + 1 >= g.folderRows) break;
        const Rect r = g.folderRow(slot);
        // The selected folder is tinted more strongly (0.18) than a hovered one (0.1).
        if (folder == selected || folder == hoverFolder_) {
            roundedRect(cr, r.x, r.y + 1.0, r.w, 24.0, 3.0);
            setColour(cr, pal.accent, folder == selected ? 0.18 : 0.1);
            cairo_fill(cr);
        }
        const std::string count = std::to_string(presets_->countIn(folder));
        setColour(cr, pal.dimText);
        drawText(cr, r.x + 168.0, r.y + 17.0, count, 9.0, false, Align::Right);
        // The "" folder collects presets without one and is shown as Unfiled.
        const std::string name = folder < 0 ? "All"
                                            : (folders[static_cast<std::size_t>(folder)].empty()
                                                   ? "Unfiled"
                                                   : folders[static_cast<std::size_t>(folder)]);
        const bool bold = folder == selected;
        // The count is right-aligned at 168, so the name gets 168 less its 8 inset, the count's
        // width and a 6 gap: a 10-wide count leaves 144.
        const double room = 168.0 - 8.0 - textAdvance(cr, count, 9.0, false) - 6.0;
        setColour(cr, bold ? pal.accent : pal.brightText);
        drawText(cr, r.x + 8.0, r.y + 17.0, elideText(cr, name, 10.5, bold, room), 10.5, bold);
    }
    setColour(cr, pal.outline, 0.8);
    cairo_set_line_width(cr, 1.0);
    cairo_move_to(cr, g.separatorX(), g.listTop());
    cairo_line_to(cr, g.separatorX(), g.listBottom());
    cairo_stroke(cr);
}

void PresetBrowserView::paintItems(cairo_t* cr, const BrowserGeometry& g) {
    const Palette& pal = ctx_.spec().palette;
    const auto& entries = presets_->entries();
    const int current = presets_->current();
    const double iw = g.itemWidth();
    // Measured once, as the USER tag is the same in every cell.
    const double tagRoom = textAdvance(cr, "USER", 8.0, true) + 8.0;
    for (int row = 0; row < g.visibleRows; ++row) {
        for (int col = 0; col < 2; ++col) {
            const std::size_t k = static_cast<std::size_t>((scroll_ + row) * 2 + col);
            // return rather than continue: once one index is past the end, every later cell is
            // too.
            if (k >= items_.size()) return;
            const int index = items_[k];
            const GuiPreset& preset = entries[static_cast<std::size_t>(index)];
            const Rect r = g.itemCell(col, row);
            if (index == current || index == hoverItem_) {
                roundedRect(cr, r.x + 2.0, r.y + 1.0, iw - 4.0, 24.0, 3.0);
                setColour(cr, pal.accent, index == current ? 0.2 : 0.1);
                cairo_fill(cr);
            }
            double room = iw - 20.0;
            if (preset.isUser) {
                setColour(cr, pal.dimText);
                drawText(cr, r.x + iw - 10.0, r.y + 17.0, "USER", 8.0, true, Align::Right);
                room -= tagRoom;
            }
            const bool bold = index == current;
            setColour(cr, bold ? pal.accent : pal.brightText);
            drawText(cr, r.x + 10.0, r.y + 17.0, elideText(cr, preset.name, 11.0, bold, room), 11.0,
                     bold);
        }
    }
}

// Input

void PresetBrowserView::idle() {
    footer_.idle();
}

PressResult PresetBrowserView::press(const Press& p) {
    if (!open_) return PressResult::Ignored;
    const BrowserGeometry g = geometry();
    // X11 buttons 4 and 5 are the wheel up and down; the wheel scrolls the folders only when they
    // overflow and the pointer is over their column.
    if (p.button == 4 || p.button == 5) {
        const int rows = p.button == 4 ? -1 : 1;
        if (g.folderRows > g.visibleRows && g.folderColumn().contains(p.x, p.y))
            scrollFoldersBy(rows);
        else
            scrollBy(rows);
        return PressResult::Handled;
    }
    // Other buttons are swallowed while the browser is open.
    if (p.button != 1) return PressResult::Handled;
    // An open footer menu takes the click before anything beneath it.
    if (footer_.menuOpen()) {
        footer_.pressMenu(p.x, p.y, g);
        return PressResult::Handled;
    }
    // Tried in order: folders, footer, items, then outside the panel.
    const int folder = folderAt(p.x, p.y);
    if (folder != kNoRow) {
        selectFolder(folder);
        return PressResult::Handled;
    }
    if (footer_.press(p.x, p.y, g, folder_)) return PressResult::Handled;
    const int item = itemAt(p.x, p.y);
    if (item >= 0) {
        presets_->load(ctx_, item);
        close();
        return PressResult::Handled;
    }
    // A click inside the panel that hits nothing leaves the browser open.
    if (!g.panel.contains(p.x, p.y)) close();
    return PressResult::Handled;
}

bool PresetBrowserView::hover(double x, double y) {
    if (!open_) return false;
    const BrowserGeometry g = geometry();
    const bool menu = footer_.menuOpen();
    // While the footer menu is open, the rows beneath lose their highlight.
    const int item = menu ? -1 : itemAt(x, y);
    const int folder = menu ? kNoRow : folderAt(x, y);
    // Called even when the menu is open so the footer's own hover stays current.
    const bool footerMoved = footer_.hover(x, y, g);
    if (item != hoverItem_ || folder != hoverFolder_ || footerMoved) {
        hoverItem_ = item;
        hoverFolder_ = folder;
        ctx_.markDirty();
    }
    return true;
}

bool PresetBrowserView::key(const Key& k) {
    if (!open_) return false;
    // Any key other than Up and Down, Escape included, closes the browser.
    switch (k.keysym) {
    case XK_Up:
    case XK_KP_Up:
        scrollBy(-1);
        break;
    case XK_Down:
    case XK_KP_Down:
        scrollBy(1);
        break;
    default:
        close();
        break;
    }
    return true;
}

void PresetBrowserView::dismiss(Dismiss why) {
    // Other dismiss reasons leave the browser open.
    if (why == Dismiss::OtherOverlay || why == Dismiss::LayoutChanged) close();
}

} // namespace plugincore
