// The save dialog driven like a user drives it, over the real preset library in a temporary
// configuration home, and its message line measured with the real sans-serif font.

#include <cairo.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "gui/preset_rig.h"
#include "params/param_table.h"
#include "presets/builtin_presets.h"
#include "presets/core/pack.h"
#include "presets/instrument_presets.h"

using gui_test::LibraryDelegate;
using gui_test::PresetRig;
using plugincore::Rect;
using plugincore::SaveDialogView;

namespace {

namespace fs = std::filesystem;

// The dialog's hint, used below only as text to wrap: its lines must fit their widths and, joined
// again with single spaces, give back exactly this string.
constexpr const char* kHint =
    "Type a name, then Enter. \"Folder/Name\" saves into a folder and makes it if it is new. "
    "Esc cancels.";

// Reads a whole file byte for byte; a file that cannot be opened gives an empty string, because
// the failed stream's iterator equals the end iterator at once.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The cutoff's plain value stored in a preset file, read with the library's own parser. nullopt
// when the file does not parse or has no cutoff entry; callers turn that into -1.0, which fails
// any closeness check against 0..1.
std::optional<double> cutoffIn(const std::string& path) {
    plugincore::PresetData data;
    std::string error;
    if (!mirzobaltek::parsePresetFile(path, data, error)) return std::nullopt;
    for (const plugincore::PresetValue& v : data.values)
        if (v.id == mirzobaltek::kParamCutoff) return v.value;
    return std::nullopt;
}

// Every preset file under dir, by path relative to it.
std::vector<std::string> presetFiles(const std::string& dir) {
    // Any error from the iterator, such as a missing dir, ends the walk quietly, so a folder that
    // was never made gives an empty list.
    std::vector<std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file()) files.push_back(fs::relative(it->path(), dir).string());
    // Sorted so that comparing with a literal list does not depend on the order in which the
    // filesystem lists entries.
    std::sort(files.begin(), files.end());
    return files;
}

// Each test gets its own PresetRig, so each starts with a fresh temporary configuration home and
// no user presets.
class SaveDialog : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gui_test::haveDisplay()) GTEST_SKIP() << "no X server with XTEST";
    }
    // The dialog's own rectangles, as it lays them out.
    Rect dialogRect() const {
        // Centred horizontally across a 1440-unit width, at the dialog's fixed top, in design
        // units.
        return {(1440.0 - SaveDialogView::kWidth) / 2.0, SaveDialogView::kTop,
                SaveDialogView::kWidth, SaveDialogView::kHeight};
    }
    // CANCEL spans 206..298 and SAVE 308..400 from the dialog's left edge, both 28 units high at y
    // 304. These must match the dialog's layout, or the clicks land beside the buttons.
    Rect cancelButton() const { return {dialogRect().x + 206.0, 304.0, 92.0, 28.0}; }
    Rect saveButton() const { return {dialogRect().x + 308.0, 304.0, 92.0, 28.0}; }

    // A failed ASSERT here returns only from this helper, so the calling test carries on and its
    // later checks also fail.
    void openDialog() {
        rig.click(rig.layout().saveButton);
        ASSERT_TRUE(rig.dialog().isOpen());
    }
    // Clears the suggested name and types text.
    void retype(const std::string& text) {
        // One BackSpace per byte of the current name, which removes everything while names are
        // ASCII; settle lets the window handle every key before the name is checked.
        for (std::size_t i = rig.dialog().name().size(); i > 0; --i)
            rig.window().key(XK_BackSpace);
        rig.window().settle();
        ASSERT_EQ(rig.dialog().name(), "");
        rig.window().type(text);
    }
    PresetRig rig;
};

TEST_F(SaveDialog, TypedFolderAndNameSaveWithEnter) {
    rig.start();
    // Taken before opening, so the check below proves that opening asks the delegate for the
    // keyboard exactly once.
    const int taken = rig.delegate().keyboardTaken;
    openDialog();
    EXPECT_EQ(rig.dialog().name(), "My Line");
    EXPECT_TRUE(rig.window().window().holdsKeyboard());
    EXPECT_EQ(rig.delegate().keyboardTaken, taken + 1);

    retype("Bass/My Line");
    EXPECT_EQ(rig.dialog().name(), "Bass/My Line");
    rig.window().key(XK_Return);
    rig.window().settle();

    // The space in the name becomes an underscore in the file name, the extension is added, and
    // the typed folder becomes a subfolder of the user dir.
    const std::string path = rig.userDir() + "/Bass/My_Line.mirzobaltek";
    EXPECT_TRUE(fs::is_directory(rig.userDir() + "/Bass"));
    EXPECT_TRUE(fs::exists(path));
    EXPECT_FALSE(rig.dialog().isOpen());
    EXPECT_FALSE(rig.window().window().holdsKeyboard());
    EXPECT_EQ(rig.bar().label(), "My Line");
    // The saved file must also be the plug-in's current preset: the current index has to point at
    // the list entry with that path.
    const int current = rig.delegate().guiCurrentPreset();
    ASSERT_GE(current, 0);
    EXPECT_EQ(rig.delegate().list()[static_cast<std::size_t>(current)].path, path);
}

// One way of ending, or not ending, the dialog; staysOpen also says whether the keyboard stays
// held.
struct CloseCase {
    const char* what;
    int button;           // a press at (x, y) with this button; 0: the key instead
    double x, y;          // design units
    unsigned long keysym; // for button 0
    bool staysOpen;
};

TEST_F(SaveDialog, EscapeCancelAndAPressOutsideCloseWithoutSaving) {
    rig.start();
    const Rect d = dialogRect();
    const Rect cancel = cancelButton();
    // Only button 1 outside the dialog, CANCEL and Escape close it. A press inside, the right
    // button outside, and wheel button 5 outside all leave it open.
    const CloseCase cases[] = {
        {"Escape", 0, 0, 0, XK_Escape, false},
        {"CANCEL", 1, cancel.x + 40.0, cancel.y + 14.0, 0, false},
        {"a press outside", 1, d.x - 40.0, d.y + 20.0, 0, false},
        {"a press inside", 1, d.x + 40.0, d.y + 40.0, 0, true},
        {"the right button outside", 3, d.x - 40.0, d.y + 20.0, 0, true},
        {"the wheel", 5, d.x - 40.0, d.y + 20.0, 0, true},
    };
    // Each case opens the dialog again. A case that leaves it open closes it with Escape, so the
    // next case starts from a closed dialog.
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.what);
        openDialog();
        if (c.button == 0) {
            rig.window().key(c.keysym);
            rig.window().settle();
        } else {
            rig.window().click(c.x, c.y, c.button);
        }
        EXPECT_EQ(rig.dialog().isOpen(), c.staysOpen);
        EXPECT_EQ(rig.window().window().holdsKeyboard(), c.staysOpen);
        if (c.staysOpen) {
            rig.window().key(XK_Escape);
            rig.window().settle();
        }
    }
    // No case may save: the user preset folder is never even created.
    EXPECT_FALSE(fs::exists(rig.userDir()));
}

struct NameCase {
    const char* what;
    std::string typed;
    bool userDir;
    std::string message;
};

// Each case restarts the editor; the last one restarts it with neither XDG_CONFIG_HOME nor HOME
// set, so saving has no user directory at all.
TEST_F(SaveDialog, ProblemsShowOnTheMessageLineAndKeepItOpen) {
    const NameCase cases[] = {
        {"only spaces", "   ", true, "Give the preset a name."},
        {"a folder without a name", "Bass/", true, "Give the preset a name after the folder."},
        {"no configuration home", "Line", false,
         "No user preset directory: neither XDG_CONFIG_HOME nor HOME is set."},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.what);
        rig.restart(c.userDir);
        openDialog();
        retype(c.typed);
        // SAVE is clicked rather than Enter pressed, so the button's own path reaches the same
        // checks.
        rig.click(saveButton());
        EXPECT_EQ(rig.dialog().message(), c.message);
        EXPECT_TRUE(rig.dialog().error());
        EXPECT_TRUE(rig.dialog().isOpen());
        // Typing again clears the message.
        rig.window().type("x");
        EXPECT_EQ(rig.dialog().message(), "");
    }
    // None of the refused names wrote anything.
    EXPECT_FALSE(fs::exists(rig.userDir()));
}

TEST_F(SaveDialog, NamesStopAt48Characters) {
    rig.start();
    openDialog();
    // 60 characters typed; only the first kMaxName are kept, and the rest are dropped without an
    // error.
    retype(std::string(60, 'a'));
    EXPECT_EQ(rig.dialog().name(), std::string(SaveDialogView::kMaxName, 'a'));
}

// Another client holds the keyboard: the dialog says so and SAVE still stores the suggestion.
TEST_F(SaveDialog, WithoutTheKeyboardSaveUsesTheSuggestedName) {
    rig.start();
    // The grab is made on the rig's parent window before the dialog opens. XSync makes the server
    // hold it before the click, so the dialog's own grab fails.
    Display* other = rig.window().display();
    ASSERT_EQ(XGrabKeyboard(other, rig.window().parent(), False, GrabModeAsync, GrabModeAsync,
                            CurrentTime),
              GrabSuccess);
    XSync(other, False);
    openDialog();
    EXPECT_EQ(rig.dialog().message(), "Cannot reach the keyboard. SAVE stores it under this name.");
    rig.click(saveButton());
    // Released before the checks, so that a failing expectation cannot leave the keyboard grabbed
    // for later tests.
    XUngrabKeyboard(other, CurrentTime);
    XSync(other, False);
    EXPECT_FALSE(rig.dialog().isOpen());
    // Without typing, the suggested name "My Line" is saved at the top of the user dir.
    EXPECT_TRUE(fs::exists(rig.userDir() + "/My_Line.mirzobaltek"));
}

struct SuggestionCase {
    const char* what;
    const char* loaded; // name of the preset loaded first; null: none
    std::string suggested;
};

// Both files are written before the first start so the library lists them. Each case restarts the
// editor, so nothing from the previous case stays loaded.
TEST_F(SaveDialog, SuggestsTheCurrentPresetWithItsFolder) {
    rig.writePreset("Bass/Beta", 0.5);
    rig.writePreset("Top", 0.5);
    const SuggestionCase cases[] = {
        {"nothing loaded", nullptr, "My Line"},
        {"a built-in", "Dig In", "Dig In"},
        {"a user preset at the top", "Top", "Top"},
        {"a user preset in a folder saves over itself", "Beta", "Bass/Beta"},
    };
    for (const SuggestionCase& c : cases) {
        SCOPED_TRACE(c.what);
        rig.stop();
        rig.start();
        // Loading goes through the delegate by list index, which is looked up by name; settle lets
        // the bar and dialog see the new current preset.
        if (c.loaded != nullptr) rig.delegate().guiLoadPreset(rig.indexOf(c.loaded));
        rig.window().settle();
        openDialog();
        EXPECT_EQ(rig.dialog().name(), c.suggested);
    }
}

// An import moves the saved preset down the list (its folder sorts after the new one). SAVE
// still offers that preset and overwrites its file, also when the plug-in kept its old index.
TEST_F(SaveDialog, SaveImportThenSaveAgainOverwritesTheRightFile) {
    // Runs the same sequence under both after-import policies of the delegate.
    for (const auto afterImport :
         {LibraryDelegate::AfterImport::SamePreset, LibraryDelegate::AfterImport::SameIndex}) {
        SCOPED_TRACE(afterImport == LibraryDelegate::AfterImport::SamePreset ? "same preset"
                                                                             : "same index");
        rig.stop();
        // Each round starts from an empty library folder under home, and the pack file is written
        // before start so the import menu offers it.
        fs::remove_all(rig.home() + "/MirzoBaltek");
        std::vector<plugincore::PresetPackEntry> entries = {
            {"Acid One", mirzobaltek::findBuiltinPreset("accent_pump")->text},
            {"Acid Two", mirzobaltek::findBuiltinPreset("dig_in")->text},
        };
        fs::create_directories(rig.packDir());
        std::ofstream(rig.packDir() + "/Acid.mirzobaltekpack")
            << plugincore::formatPresetPack(mirzobaltek::presetContext(), "Acid", entries);
        rig.start(afterImport);

        openDialog();
        retype("Bass/My Line");
        rig.window().key(XK_Return);
        rig.window().settle();
        const std::string mine = rig.userDir() + "/Bass/My_Line.mirzobaltek";
        ASSERT_TRUE(fs::exists(mine));

        // The preset name opens the browser; footer button 2 is IMPORT..., and the menu entry
        // imports the pack as folder "Acid".
        rig.click(rig.layout().presetName);
        rig.click(rig.browser().geometry().footerButton(2));
        rig.click(rig.menuEntry("Acid.mirzobaltekpack"));
        ASSERT_EQ(rig.browser().footer().message(), "Imported as \"Acid\"");
        rig.window().key(XK_Escape);
        rig.window().settle();
        // Acid_One's bytes are kept so the later save can be shown to leave the imported files
        // alone.
        const std::string acid = readAll(rig.userDir() + "/Acid/Acid_One.mirzobaltek");
        EXPECT_EQ(rig.bar().label(), "My Line");

        // Changing the cutoff makes the second save's content differ from the first, so 0.9 read
        // back proves that My_Line's file was the one overwritten.
        rig.delegate().guiSetParam(mirzobaltek::kParamCutoff, 0.9);
        openDialog();
        EXPECT_EQ(rig.dialog().name(), "Bass/My Line");
        rig.window().key(XK_Return);
        rig.window().settle();
        EXPECT_FALSE(rig.dialog().isOpen());
        EXPECT_NEAR(cutoffIn(mine).value_or(-1.0), 0.9, 1e-3);
        EXPECT_EQ(readAll(rig.userDir() + "/Acid/Acid_One.mirzobaltek"), acid);
        // Exactly three files: the second save made no new file beside the old one.
        EXPECT_EQ(
            presetFiles(rig.userDir()),
            (std::vector<std::string>{"Acid/Acid_One.mirzobaltek", "Acid/Acid_Two.mirzobaltek",
                                      "Bass/My_Line.mirzobaltek"}));
        EXPECT_EQ(rig.bar().label(), "My Line");
    }
}

// The message line keeps clear of the buttons and the dialog's edge whatever the scale: its
// first line spans the name field, the lines after it the room left of CANCEL.
TEST(SaveDialogText, MessagesFitBesideTheButtons) {
    // One long unbroken token after a space, to force wrapping on text that has almost no spaces
    // in it.
    const std::string longPath =
        "cannot write '/home/someone/.config/MirzoBaltek/presets/A_Folder_With_A_Long_Name/"
        "And_A_Preset_With_An_Even_Longer_Name.mirzobaltek'";
    // Three line slots: the first 380 units (the name field's span), the second 176; the third's
    // width is not fixed here.
    const std::vector<double>& widths = SaveDialogView::messageLineWidths();
    ASSERT_EQ(widths.size(), 3u);
    EXPECT_EQ(widths[0], 380.0);
    EXPECT_EQ(widths[1], 176.0);
    for (const double scale : {1.0, 1.5, 2.0, 3.0}) {
        SCOPED_TRACE(scale);
        // The surface only gives Cairo a context to measure text in, so its 64 x 64 size does not
        // matter.
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 64, 64);
        cairo_t* cr = cairo_create(surface);
        plugincore::prepareContext(cr);
        // Widths are measured through a scaled context but compared with the limits in design
        // units; this catches rounding of hinted glyph widths at each scale.
        cairo_scale(cr, scale, scale);
        for (const std::string& text :
             {std::string(kHint), std::string("Give the preset a name."), longPath}) {
            // Every message must wrap into at most as many lines as there are slots, each line
            // within its own slot's width, at size 9 regular.
            const std::vector<std::string> lines = SaveDialogView::messageLines(cr, text);
            ASSERT_FALSE(lines.empty());
            ASSERT_LE(lines.size(), widths.size());
            for (std::size_t i = 0; i < lines.size(); ++i)
                EXPECT_LE(plugincore::textWidth(cr, lines[i], 9.0, false), widths[i])
                    << '"' << lines[i] << '"';
        }
        // The hint is shown whole.
        const std::vector<std::string> hint = SaveDialogView::messageLines(cr, kHint);
        std::string joined;
        for (const std::string& line : hint)
            joined += (joined.empty() ? "" : " ") + line;
        EXPECT_EQ(joined, kHint);
        // The title and the note beside it do not meet.
        EXPECT_LT(plugincore::textWidth(cr, "SAVE PRESET", 11.0, true) +
                      plugincore::textWidth(cr, "to your own preset library", 9.0, false) + 8.0,
                  380.0);
        // The context is destroyed before the surface it draws on.
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
}

} // namespace
