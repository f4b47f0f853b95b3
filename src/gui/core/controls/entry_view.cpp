/*
 * A text field over a control's value box that edits one parameter at a time. param_ is -1 while
 * closed, and its value is mirrored into the shared entryParam. The keyboard is grabbed on open
 * and released on close. The text starts as the current value, wholly selected: the first typed
 * character or Backspace replaces it. Return parses the text with the parameter's conversion and
 * sets the value, or marks the field red and stays open.
 */
#include "gui/core/controls/entry_view.h"

#include <X11/keysym.h>
#include <cairo.h>

#include "gui/core/controls/param_edit.h"
#include "gui/core/window/gui_delegate.h"
#include "gui/core/window/window_spec.h"

namespace plugincore {

namespace {

// Two presses on the same parameter at most this many ms apart count as a double-click.
constexpr unsigned long kDoubleClickMs = 399;
constexpr Colour kErrorRed{0.85, 0.3, 0.3};

} // namespace

void EntryView::open(std::uint32_t param, const Rect& box) {
    const ParamDesc* desc = specParam(ctx_.spec(), param);
    // Menu parameters are never opened. Other views are dismissed before the keyboard is grabbed.
    if (desc == nullptr || desc->kind == ParamKind::Enum) return;
    ctx_.dismissOthers(this);
    param_ = static_cast<int>(param);
    box_ = box;
    char buf[128];
    // Text the conversion cannot produce leaves the field empty; longer text is cut to kMaxText.
    text_ = paramValueToText(*desc, ctx_.delegate().guiParamValue(param), buf, sizeof(buf))
                ? std::string(buf).substr(0, kMaxText)
                : std::string();
    error_ = false;
    selected_ = true;
    ctx_.shared().entryParam = param_;
    ctx_.grabKeyboard();
    ctx_.markDirty();
}

void EntryView::close() {
    if (!isOpen()) return;
    param_ = -1;
    ctx_.shared().entryParam = -1;
    ctx_.releaseKeyboard();
    ctx_.markDirty();
}

void EntryView::commit() {
    const ParamDesc* desc = specParam(ctx_.spec(), static_cast<std::uint32_t>(param_));
    double value = 0.0;
    // A failed parse only sets error_, so the typed text stays for correction.
    if (desc == nullptr || !paramTextToValue(*desc, text_.c_str(), &value)) {
        error_ = true;
        return;
    }
    setParamNow(ctx_.delegate(), ctx_.spec(), desc->id, value);
    close();
}

void EntryView::paint(cairo_t* cr) {
    if (!isOpen()) return;
    const Palette& pal = ctx_.spec().palette;
    roundedRect(cr, box_, 3.0);
    setColour(cr, pal.recessed);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1.0);
    if (error_)
        setColour(cr, kErrorRed);
    else
        setColour(cr, pal.accent, 0.9);
    cairo_stroke(cr);
    // A selection is drawn only over non-empty text; otherwise a caret "|" follows the text.
    const bool wholeSelection = selected_ && !text_.empty();
    if (wholeSelection) {
        roundedRect(cr, box_.x + 4.0, box_.y + 4.0, box_.w - 8.0, 14.0, 2.0);
        setColour(cr, pal.accent, 0.35);
        cairo_fill(cr);
    }
    setColour(cr, pal.brightText);
    drawText(cr, box_.x + box_.w / 2.0, box_.y + 15.0, wholeSelection ? text_ : text_ + "|", 9.5,
             false, Align::Centre);
}

PressResult EntryView::press(const Press& p) {
    if (!isOpen()) return PressResult::Ignored;
    // A press inside the box is kept, except for a double-click, which closes the entry and
    // returns Ignored like a press outside.
    if (box_.contains(p.x, p.y)) {
        // A double-click on the box still resets the control under it: the entry gives way.
        const SharedState& shared = ctx_.shared();
        const bool doubleClick =
            p.button == 1 && shared.lastClickParam == param_ &&
            static_cast<std::uint32_t>(p.time - shared.lastClickTime) <= kDoubleClickMs;
        if (!doubleClick) return PressResult::Handled;
    }
    close();
    return PressResult::Ignored;
}

bool EntryView::key(const Key& k) {
    if (!isOpen()) return false;
    switch (k.keysym) {
    case XK_BackSpace:
        // With a selection, Backspace erases the whole text rather than one character.
        if (selected_)
            text_.clear();
        else if (!text_.empty())
            text_.pop_back();
        selected_ = false;
        error_ = false;
        break;
    case XK_Return:
    case XK_KP_Enter:
        commit();
        break;
    case XK_Escape:
        close();
        break;
    // Arrow keys edit nothing; they only clear the red mark.
    case XK_Up:
    case XK_KP_Up:
    case XK_Down:
    case XK_KP_Down:
        error_ = false;
        break;
    default:
        // Only printable ASCII (32 to 126) is taken, and characters past kMaxText are dropped.
        // Every key is reported as handled while open.
        for (const char* c = k.text; *c != '\0'; ++c) {
            if (*c < 32 || *c > 126) continue;
            if (selected_) {
                text_.clear();
                selected_ = false;
            }
            if (text_.size() < kMaxText) text_.push_back(*c);
        }
        error_ = false;
        break;
    }
    ctx_.markDirty();
    return true;
}

void EntryView::dismiss(Dismiss why) {
    (void)why;
    // Every dismiss reason closes the entry.
    close();
}

} // namespace plugincore
