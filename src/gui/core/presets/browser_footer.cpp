/*
 * BrowserFooter runs the preset browser's footer buttons, its upward import menu and its message
 * line. Presses go to exportPack, openImportMenu or pressMenu. These either act at once or give a
 * ChooserRun to choose(), which keeps one run and its Pending action. idle() polls that run and,
 * once it answers, acts on the path. Pack writes and reads go through runUnlocked: the first
 * lambda calls the delegate, and the second applies the shared Outcome and sets the message.
 */
#include "gui/core/presets/browser_footer.h"

#include <cairo.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "gui/core/presets/preset_list.h"
#include "gui/core/window/gui_delegate.h"
#include "gui/core/window/window_spec.h"
#include "presets/core/locations.h"

namespace plugincore {

namespace {

constexpr const char* kDefaultMessage =
    "A pack is one file holding a whole folder; IMPORT also reads .pat and .mid patterns, one or "
    "a folder at a time.";
constexpr const char* kPickFolder = "Pick a folder to export -- All is the whole library.";
constexpr const char* kNowhere = "Nowhere to write a pack: no user config directory.";
constexpr const char* kNotWritten = "Could not write the pack.";
constexpr const char* kNotRead = "Could not read the pack.";
constexpr const char* kNothingToImport = "No packs found, and no file chooser to look with.";

// pressMenu maps entry - packs 0, 1 and anything higher to these entries in this order, and
// kChooserEntryCount must match their count.
constexpr const char* kChooserEntries[] = {"Other file...", "Pattern file...", "Pattern folder..."};
constexpr int kChooserEntryCount = 3;
// Indexed by the Button values 0 to 2, so the order must follow the enum.
constexpr const char* kButtonCaptions[] = {"EXPORT", "EXPORT AS...", "IMPORT..."};

constexpr double kEntryHeight = 20.0;
// The import menu grows upwards from the footer; it stops this far below the window's top.
constexpr double kMenuTopMargin = 8.0;
constexpr double kMessageOffset = 366.0;

// Splits at either slash kind, e.g. "/a/b.pack" gives "b.pack"; a path without a slash is returned
// whole, and one ending in a slash gives "".
std::string fileName(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A button of the toolbar kind: lit while hovered, faded while disabled.
void drawButton(cairo_t* cr, const Palette& pal, const Rect& r, const char* caption, bool hovered,
                bool enabled) {
    // A disabled button is drawn at half alpha and never lit, even under the pointer.
    const double alpha = enabled ? 1.0 : 0.5;
    roundedRect(cr, r, 3.0);
    setColour(cr, hovered && enabled ? pal.raised : pal.recessed, alpha);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.0);
    setColour(cr, pal.outline, alpha);
    cairo_stroke(cr);
    if (!enabled)
        setColour(cr, pal.labelText, 0.45);
    else
        setColour(cr, hovered ? pal.brightText : pal.labelText);
    drawText(cr, r.x + r.w / 2.0, r.bottom() - 5.0, caption, 8.0, false, Align::Centre);
}

} // namespace

BrowserFooter::BrowserFooter(WindowContext& ctx, std::shared_ptr<PresetList> presets,
                             std::function<void(const std::string&)> imported)
    : ctx_(ctx), presets_(std::move(presets)), imported_(std::move(imported)) {}

// Only the file name is searched, so a dot in a folder name is not taken: "/x/a.tar.pack" gives
// "pack", "/x.d/name" gives "pack", "name." gives "".
std::string BrowserFooter::packExtensionFromPath(const std::string& path) {
    const std::string name = fileName(path);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? "pack" : name.substr(dot + 1);
}

// The chooser filters by the product's own pack extension; the delegate's default pack path,
// which may be empty, is only a stand-in for products that do not give their preset context.
std::string BrowserFooter::packExtension() const {
    // The preset context, when given, decides; the delegate's path is asked only without one.
    if (const PresetContext* presets = ctx_.spec().presets) return presetPackExtension(*presets);
    return packExtensionFromPath(ctx_.delegate().guiPackPathFor("pack"));
}

void BrowserFooter::opened() {
    shown_ = true;
    // A message set while the browser was closed survives this one opening; any other message is
    // cleared.
    if (!unseen_) message_.clear();
    unseen_ = false;
    closeMenu();
    buttonHover_ = -1;
}

void BrowserFooter::closed() {
    shown_ = false;
    closeMenu();
    buttonHover_ = -1;
}

void BrowserFooter::setMessage(std::string text) {
    message_ = std::move(text);
    // unseen_ is set only for a message that arrives while the browser is closed.
    unseen_ = !shown_;
    ctx_.markDirty();
}

void BrowserFooter::closeMenu() {
    menuOpen_ = false;
    menuHover_ = -1;
}

// Menu geometry

int BrowserFooter::packsShown(const BrowserGeometry& g) const {
    // Rows that fit above the footer, minus the chooser entries, truncated: footerTop 300 gives
    // (300 - 16) / 20 = 14 rows and 11 packs. The count is clamped between 0 and the number of
    // packs, so packs past the room are not listed.
    const int chooserEntries = fileDialogAvailable() ? kChooserEntryCount : 0;
    const int room = static_cast<int>((g.footerTop() - 2.0 * kMenuTopMargin) / kEntryHeight);
    return std::clamp(room - chooserEntries, 0, static_cast<int>(packs_.size()));
}

std::vector<std::string> BrowserFooter::menuEntries(const BrowserGeometry& g) const {
    std::vector<std::string> entries;
    const int packs = packsShown(g);
    for (int i = 0; i < packs; ++i)
        entries.push_back(fileName(packs_[static_cast<std::size_t>(i)]));
    if (fileDialogAvailable())
        for (const char* entry : kChooserEntries)
            entries.emplace_back(entry);
    return entries;
}

Rect BrowserFooter::menuBox(const BrowserGeometry& g) const {
    const int n = static_cast<int>(menuEntries(g).size());
    // Four pixels of padding above and below the entries: five entries give 108 pixels, and the
    // box ends at footerTop.
    const double height = n * kEntryHeight + 8.0;
    return {g.panel.x + 242.0, g.footerTop() - height, 268.0, height};
}

Rect BrowserFooter::menuEntry(const BrowserGeometry& g, int i) const {
    const int n = static_cast<int>(menuEntries(g).size());
    // Entries are counted from the top. Entry n - 1 spans footerTop - 24 to footerTop - 4, and
    // entry 0 starts 4 pixels below the box's top.
    return {g.panel.x + 246.0, g.footerTop() - 4.0 - kEntryHeight * (n - i), 260.0, kEntryHeight};
}

int BrowserFooter::menuEntryAt(double x, double y, const BrowserGeometry& g) const {
    const int n = static_cast<int>(menuEntries(g).size());
    for (int i = 0; i < n; ++i)
        if (menuEntry(g, i).contains(x, y)) return i;
    return -1;
}

int BrowserFooter::buttonAt(double x, double y, const BrowserGeometry& g) const {
    for (const Button b : {Button::Export, Button::ExportAs, Button::Import}) {
        // Without a file dialog EXPORT AS... is neither hit here nor drawn in paint().
        if (b == Button::ExportAs && !fileDialogAvailable()) continue;
        if (g.footerButton(static_cast<int>(b)).contains(x, y)) return static_cast<int>(b);
    }
    return -1;
}

// Drawing

void BrowserFooter::paint(cairo_t* cr, const BrowserGeometry& g, bool folderChosen) {
    const Palette& pal = ctx_.spec().palette;
    for (const Button b : {Button::Export, Button::ExportAs, Button::Import}) {
        if (b == Button::ExportAs && !fileDialogAvailable()) continue;
        const int i = static_cast<int>(b);
        // EXPORT is drawn disabled without a chosen folder, yet press() still acts on it and
        // exportPack answers with kPickFolder.
        drawButton(cr, pal, g.footerButton(i), kButtonCaptions[i], buttonHover_ == i,
                   b == Button::Import || folderChosen);
    }
    const double x = g.panel.x + kMessageOffset;
    setColour(cr, pal.dimText);
    // An empty message shows kDefaultMessage, elided to end 14 pixels inside the panel's right
    // edge.
    drawText(cr, x, g.footerTop() + 16.0,
             elideText(cr, message_.empty() ? std::string(kDefaultMessage) : message_, 9.0, false,
                       g.panel.right() - 14.0 - x),
             9.0, false);

    // The menu is painted last so it lies over the browser above the footer.
    if (!menuOpen_) return;
    const Rect box = menuBox(g);
    roundedRect(cr, box, 4.0);
    setColour(cr, pal.backgroundTop, 0.98);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.0);
    setColour(cr, pal.accent, 0.6);
    cairo_stroke(cr);
    const std::vector<std::string> entries = menuEntries(g);
    const int packs = packsShown(g);
    for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
        const Rect r = menuEntry(g, i);
        if (i == menuHover_) {
            roundedRect(cr, r, 3.0);
            setColour(cr, pal.accent, 0.2);
            cairo_fill(cr);
        }
        setColour(cr, pal.brightText);
        // Chooser entries are drawn with the flag true, unlike pack names.
        const bool chooserEntry = i >= packs;
        drawText(
            cr, r.x + 8.0, r.y + 14.0,
            elideText(cr, entries[static_cast<std::size_t>(i)], 10.0, chooserEntry, r.w - 16.0),
            10.0, chooserEntry);
    }
}

// Input

bool BrowserFooter::press(double x, double y, const BrowserGeometry& g,
                          const std::optional<std::string>& folder) {
    switch (buttonAt(x, y, g)) {
    case static_cast<int>(Button::Export):
        exportPack(folder, false);
        return true;
    case static_cast<int>(Button::ExportAs):
        exportPack(folder, true);
        return true;
    case static_cast<int>(Button::Import):
        openImportMenu();
        return true;
    // buttonAt answers -1 for a miss, which reaches here.
    default:
        return false;
    }
}

void BrowserFooter::pressMenu(double x, double y, const BrowserGeometry& g) {
    const int entry = menuEntryAt(x, y, g);
    const int packs = packsShown(g);
    // Any press closes the menu; a press outside every entry does nothing more.
    closeMenu();
    if (entry < 0) return;
    if (entry < packs) {
        importPack(packs_[static_cast<std::size_t>(entry)]);
        return;
    }
    GuiDelegate& delegate = ctx_.delegate();
    delegate.guiKeyboardTaken();
    // Chooser entries follow the packs, so entry - packs picks the dialog.
    switch (entry - packs) {
    case 0:
        // An empty Pending marks the answer as a path to import.
        choose(openFileDialog("Import preset pack", "Preset pack", packExtension()), {});
        break;
    case 1:
        choose(openFileDialog("Import a pattern", "Pattern file", "pat"), {});
        break;
    default:
        choose(openFolderDialog("Import a folder of patterns"), {});
        break;
    }
}

bool BrowserFooter::hover(double x, double y, const BrowserGeometry& g) {
    // While the menu is open the buttons do not light, and while it is closed no entry does.
    const int button = menuOpen_ ? -1 : buttonAt(x, y, g);
    const int entry = menuOpen_ ? menuEntryAt(x, y, g) : -1;
    // False when neither mark moved.
    if (button == buttonHover_ && entry == menuHover_) return false;
    buttonHover_ = button;
    menuHover_ = entry;
    return true;
}

// Export and import

void BrowserFooter::exportPack(const std::optional<std::string>& folder, bool ask) {
    // nullopt is All, which cannot be exported.
    if (!folder) {
        setMessage(kPickFolder);
        return;
    }
    GuiDelegate& delegate = ctx_.delegate();
    const std::string path = delegate.guiPackPathFor(*folder);
    // An empty path means nowhere to write for a plain export; for EXPORT AS... it is passed to
    // the dialog as its default.
    if (!ask) {
        if (path.empty())
            setMessage(kNowhere);
        else
            writePack(*folder, path);
        return;
    }
    delegate.guiKeyboardTaken();
    const std::string extension = packExtension();
    choose(saveFileDialog("Export preset pack", path, "Preset pack", extension),
           {true, *folder, extension});
}

// The dialog asked before replacing the file the user named; a name typed without the extension
// is written with it, to a file the dialog never asked about. That one is left alone.
void BrowserFooter::exportTo(const std::string& folder, const std::string& chosen,
                             const std::string& extension) {
    // e.g. "/u/drums" with "pack" becomes "/u/drums.pack", which is refused if it exists. A name
    // that already ends in the extension equals chosen and is written over. A failed exists()
    // check reports false, so the write goes ahead.
    const std::string path = savePathWithExtension(chosen, extension);
    std::error_code error;
    if (path != chosen && std::filesystem::exists(path, error)) {
        setMessage(fileName(path) + " is there already: choose it by that name to replace it.");
        return;
    }
    writePack(folder, path);
}

void BrowserFooter::writePack(const std::string& folder, const std::string& path) {
    struct Outcome {
        bool written = false;
        std::string error;
        std::vector<std::string> packs;
    };
    // The Outcome is shared by both lambdas through the pointer: the first fills it, the second
    // reads it.
    auto outcome = std::make_shared<Outcome>();
    GuiDelegate& delegate = ctx_.delegate();
    ctx_.runUnlocked(
        [&delegate, folder, path, outcome] {
            outcome->written = delegate.guiExportPack(folder, path, outcome->error);
            // The pack list is taken again in the same step, so the menu lists the new file.
            outcome->packs = delegate.guiPresetPacks();
        },
        [this, path, outcome] {
            packs_ = std::move(outcome->packs);
            if (outcome->written)
                setMessage("Wrote " + path);
            else
                setMessage(outcome->error.empty() ? kNotWritten : outcome->error);
        });
}

void BrowserFooter::openImportMenu() {
    // The pack list is read again each time the menu opens.
    packs_ = ctx_.delegate().guiPresetPacks();
    menuHover_ = -1;
    // With no packs and no chooser the menu would be empty, so a message is shown instead.
    if (packs_.empty() && !fileDialogAvailable()) {
        setMessage(kNothingToImport);
        return;
    }
    menuOpen_ = true;
}

void BrowserFooter::importPack(const std::string& path) {
    // Also reached from idle(), where no menu press closed the menu; an empty path does nothing.
    closeMenu();
    if (path.empty()) return;
    struct Outcome {
        bool imported = false;
        std::string folder;
        std::string error;
    };
    auto outcome = std::make_shared<Outcome>();
    GuiDelegate& delegate = ctx_.delegate();
    ctx_.runUnlocked(
        [&delegate, path, outcome] {
            outcome->imported = delegate.guiImportPack(path, outcome->folder, outcome->error);
        },
        [this, &delegate, outcome] {
            if (!outcome->imported) {
                setMessage(outcome->error.empty() ? kNotRead : outcome->error);
                return;
            }
            // The plug-in rebuilt its list; the current preset is the one held so far, wherever
            // it moved.
            presets_->refresh(delegate, PresetList::Current::Keep);
            imported_(outcome->folder);
            setMessage("Imported as \"" + outcome->folder + "\"");
        });
}

void BrowserFooter::choose(std::unique_ptr<ChooserRun> run, Pending pending) {
    // A chooser that could not start says nothing, as a cancelled one does.
    if (!run) return;
    // The old ChooserRun is destroyed here, ending its program, and its pending action is replaced
    // below.
    run_ = std::move(run); // ends a chooser still open from before
    pending_ = std::move(pending);
}

void BrowserFooter::idle() {
    if (!run_) return;
    const std::optional<std::string> answer = run_->poll();
    // nullopt while the dialog is still open.
    if (!answer) return;
    run_.reset();
    // run_ and pending_ are cleared before acting, so a later poll cannot act a second time.
    const Pending pending = std::exchange(pending_, {});
    // "" is a cancelled or failed dialog: nothing is done.
    if (answer->empty()) return;
    if (pending.exporting)
        exportTo(pending.folder, *answer, pending.extension);
    else
        importPack(*answer);
    // The outcome may change the list and the message, so the window is repainted.
    ctx_.markDirty();
}

} // namespace plugincore
