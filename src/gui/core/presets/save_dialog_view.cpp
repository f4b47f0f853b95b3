/*
 * Runs a modal box where the user types a preset name and saves it. open() claims the keyboard and
 * fills the field with the list's suggested name. key() edits that name, and Enter or the SAVE
 * button calls commit(). commit() writes the preset through runUnlocked and, once it finishes,
 * either refreshes the preset list and closes or shows the error. paint() re-wraps the hint or
 * message only when its text changes or layoutChanged() empties lines_.
 */
#include "gui/core/presets/save_dialog_view.h"

#include <X11/keysym.h>
#include <cairo.h>

#include <utility>

#include "gui/core/presets/preset_list.h"
#include "gui/core/window/gui_delegate.h"
#include "gui/core/window/overlay_frame.h"
#include "gui/core/window/window_spec.h"

namespace plugincore {

namespace {

constexpr const char* kHint =
    "Type a name, then Enter. \"Folder/Name\" saves into a folder and makes it if it is new. "
    "Esc cancels.";
constexpr const char* kNoKeyboard = "Cannot reach the keyboard. SAVE stores it under this name.";
constexpr const char* kNoName = "Give the preset a name.";
constexpr const char* kNotSaved = "Could not save the preset.";

constexpr double kInset = 20.0;
constexpr double kFieldTop = 250.0;
constexpr double kFieldHeight = 30.0;
constexpr double kTextInset = 9.0;
constexpr double kButtonTop = 304.0;
constexpr double kButtonWidth = 92.0;
constexpr double kButtonHeight = 28.0;
constexpr double kCancelOffset = 206.0;
constexpr double kSaveOffset = 308.0;
constexpr double kMessageBaseline = 300.0;
constexpr double kMessageLineHeight = 13.0;
constexpr double kMessageSize = 9.0;
// Room between the buttons' left edge and the text beside them.
constexpr double kBesideButtonsGap = 10.0;

// Strips only the ' ' character, so tabs stay. "  Bass/Lead " becomes "Bass/Lead".
std::string_view trimSpaces(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// Removes the last character, all of it when the suggested name brought in UTF-8.
void popCharacter(std::string& s) {
    // UTF-8 continuation bytes have their top bits set to 10. For "é" (C3 A9), the loop drops A9
    // and the final pop drops C3.
    while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80)
        s.pop_back();
    if (!s.empty()) s.pop_back();
}

// The outline and caption take the accent only when lit. The caption baseline sits 18 below the
// button's top, centred across its width.
void button(cairo_t* cr, const Palette& pal, const Rect& r, const char* caption, bool lit) {
    roundedRect(cr, r, 4.0);
    setColour(cr, pal.panelFill);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.0);
    if (lit)
        setColour(cr, pal.accent, 0.7);
    else
        setColour(cr, pal.outline);
    cairo_stroke(cr);
    setColour(cr, lit ? pal.accent : pal.labelText);
    drawText(cr, r.x + r.w / 2.0, r.y + 18.0, caption, 10.0, true, Align::Centre);
}

} // namespace

SaveDialogView::SaveDialogView(WindowContext& ctx, std::shared_ptr<PresetList> presets)
    : View(ctx), presets_(std::move(presets)) {}

// Line i of messageLines is fitted to widths[i]. With the dialog 420 wide this gives 380 for the
// first line and 206 − 10 − 20 = 176 for each line beside the buttons.
const std::vector<double>& SaveDialogView::messageLineWidths() {
    static const std::vector<double> widths = {
        kWidth - 2.0 * kInset,
        kCancelOffset - kBesideButtonsGap - kInset,
        kCancelOffset - kBesideButtonsGap - kInset,
    };
    return widths;
}

std::vector<std::string> SaveDialogView::messageLines(cairo_t* cr, std::string_view text) {
    const std::vector<double>& widths = messageLineWidths();
    std::vector<std::string> lines = wrapText(cr, text, kMessageSize, false, widths);
    // A word wider than its line (a long path in an error) is cut rather than let out.
    for (std::size_t i = 0; i < lines.size(); ++i)
        lines[i] = elideText(cr, lines[i], kMessageSize, false, widths[i]);
    return lines;
}

// Centred across the design width, so a 1000-wide window puts the box at x = 290. The top is
// fixed.
Rect SaveDialogView::dialog() const {
    return {(designWidth(ctx_.spec()) - kWidth) / 2.0, kTop, kWidth, kHeight};
}

// CANCEL spans x+206 to x+298 and SAVE spans x+308 to x+400, which leaves 20 free at the right
// edge of the 420-wide box.
Rect SaveDialogView::cancelButton() const {
    return {dialog().x + kCancelOffset, kButtonTop, kButtonWidth, kButtonHeight};
}

Rect SaveDialogView::saveButton() const {
    return {dialog().x + kSaveOffset, kButtonTop, kButtonWidth, kButtonHeight};
}

// Other views are dismissed first. The keyboard is grabbed only if it isn't already held. A failed
// grab leaves a plain note rather than an error, because SAVE still works.
void SaveDialogView::open() {
    ctx_.dismissOthers(this);
    open_ = true;
    name_ = presets_->suggestedName(ctx_.delegate());
    message_.clear();
    error_ = false;
    // The grab is tried only when the keyboard isn't already held.
    if (!ctx_.keyboardGrabbed() && !ctx_.grabKeyboard()) keyboardUnreachable();
    ctx_.markDirty();
}

void SaveDialogView::keyboardUnreachable() {
    message_ = kNoKeyboard;
    error_ = false;
}

// The open_ guard means a repeated close, whether from Escape, a dismiss or a finished save,
// releases the keyboard only once.
void SaveDialogView::close() {
    if (!open_) return;
    open_ = false;
    ctx_.releaseKeyboard();
    ctx_.markDirty();
}

void SaveDialogView::commit() {
    if (saving_) return;
    const std::string name(trimSpaces(name_));
    if (name.empty()) {
        message_ = kNoName;
        error_ = true;
        return;
    }
    // Writing the file may take a while: it runs once the tick has let go of the window.
    struct Outcome {
        bool saved = false;
        std::string error;
    };
    // Both callbacks share the outcome through the shared_ptr. The first fills it while unlocked,
    // and the second reads it afterwards.
    auto outcome = std::make_shared<Outcome>();
    GuiDelegate& delegate = ctx_.delegate();
    saving_ = true;
    ctx_.runUnlocked([&delegate, name,
                      outcome] { outcome->saved = delegate.guiSavePreset(name, outcome->error); },
                     [this, &delegate, outcome] {
                         saving_ = false;
                         if (outcome->saved) {
                             presets_->refresh(delegate, PresetList::Current::FromDelegate);
                             close();
                             return;
                         }
                         // The user may have cancelled while the file was being written. A closed
                         // dialog then stays closed and silent.
                         if (!open_) return;
                         // A failure that gives no reason of its own falls back to the generic
                         // text.
                         message_ = outcome->error.empty() ? kNotSaved : outcome->error;
                         error_ = true;
                     });
}

void SaveDialogView::paint(cairo_t* cr) {
    if (!open_) return;
    const Palette& pal = ctx_.spec().palette;
    const Rect d = dialog();
    drawOverlayFrame(
        cr, pal,
        {{0.0, 0.0, static_cast<double>(designWidth(ctx_.spec())), ctx_.designHeight()},
         d,
         kInset,
         26.0,
         "SAVE PRESET",
         "to your own preset library"});

    const Rect field{d.x + kInset, kFieldTop, d.w - 2.0 * kInset, kFieldHeight};
    roundedRect(cr, field, 3.0);
    setColour(cr, pal.recessed);
    cairo_fill_preserve(cr);
    setColour(cr, error_ ? pal.accent : pal.outline);
    cairo_stroke(cr);
    // A name wider than the field shows its end, where the typing happens.
    const std::string shown = name_ + "_";
    const double room = field.w - 2.0 * kTextInset;
    const double width = textAdvance(cr, shown, 12.0, false);
    cairo_save(cr);
    cairo_rectangle(cr, field.x + 1.0, field.y + 1.0, field.w - 2.0, field.h - 2.0);
    cairo_clip(cr);
    setColour(cr, pal.brightText);
    // The text shifts left by its overflow. With room 362 and width 400 it moves 38 left, so the
    // "_" cursor stays in view and the clip hides the cut-off start.
    drawText(cr, field.x + kTextInset - (width > room ? width - room : 0.0), field.y + 20.0, shown,
             12.0, false);
    cairo_restore(cr);

    const std::string& text = message_.empty() ? std::string(kHint) : message_;
    // Wrapping measures text with cairo, so it is redone only for new text or after
    // layoutChanged() has emptied lines_.
    if (text != wrapped_ || lines_.empty()) {
        wrapped_ = text;
        lines_ = messageLines(cr, text);
    }
    setColour(cr, pal.dimText);
    for (std::size_t i = 0; i < lines_.size(); ++i)
        drawText(cr, d.x + kInset, kMessageBaseline + kMessageLineHeight * static_cast<double>(i),
                 lines_[i], kMessageSize, false);

    button(cr, pal, cancelButton(), "CANCEL", false);
    button(cr, pal, saveButton(), "SAVE", true);
}

// While open, every press is swallowed, including other buttons. A left press outside the box
// cancels without saving.
PressResult SaveDialogView::press(const Press& p) {
    if (!open_) return PressResult::Ignored;
    if (p.button != 1) return PressResult::Handled;
    if (saveButton().contains(p.x, p.y))
        commit();
    else if (cancelButton().contains(p.x, p.y))
        close();
    else if (!dialog().contains(p.x, p.y))
        close();
    return PressResult::Handled;
}

// Returning open_ claims all pointer motion while the dialog is shown.
bool SaveDialogView::hover(double x, double y) {
    (void)x;
    (void)y;
    return open_;
}

bool SaveDialogView::key(const Key& k) {
    if (!open_) return false;
    switch (k.keysym) {
    case XK_BackSpace:
        popCharacter(name_);
        break;
    // Enter returns before the clearing below, so a "give it a name" error set by commit() stays
    // on screen.
    case XK_Return:
    case XK_KP_Enter:
        commit();
        ctx_.markDirty();
        return true;
    case XK_Escape:
        close();
        return true;
    // Arrow keys are consumed without changing the name. They still clear the message.
    case XK_Up:
    case XK_KP_Up:
    case XK_Down:
    case XK_KP_Down:
        break;
    default:
        // Only printable ASCII is typed in, up to kMaxName (48) bytes. Anything past that is
        // dropped.
        for (const char* c = k.text; *c != '\0'; ++c)
            if (*c >= 32 && *c <= 126 && name_.size() < kMaxName) name_.push_back(*c);
        break;
    }
    // Any edit clears the shown message and the red outline.
    message_.clear();
    error_ = false;
    ctx_.markDirty();
    return true;
}

// Only Hidden and KeyboardLost are acted on. Any other reason leaves the dialog as it is.
void SaveDialogView::dismiss(Dismiss why) {
    if (why == Dismiss::Hidden) {
        close();
    } else if (why == Dismiss::KeyboardLost && open_) {
        // The dialog stays: SAVE still works with the pointer.
        keyboardUnreachable();
        ctx_.markDirty();
    }
}

} // namespace plugincore
