/*
 * HelpView's text comes from the first source that has one: the hovered parameter, then the
 * hovered slider's parameter, then the reset bar (armed or not), then the current preset's
 * description, then the default. paint() caches the wrapped lines and draws them below the
 * layout's content bottom.
 */
#include "gui/core/help_view.h"

#include "gui/core/gui_delegate.h"
#include "gui/core/layout.h"
#include "gui/core/window_spec.h"

namespace plugincore {

std::string HelpView::text() const {
    const WindowSpec& spec = ctx_.spec();
    const SharedState& shared = ctx_.shared();
    // A negative id means nothing is hovered, and a parameter without help falls through to the
    // next source.
    for (const int param : {shared.hoverParam, shared.hoverSliderParam}) {
        if (param < 0) continue;
        const ParamDesc* desc = specParam(spec, static_cast<std::uint32_t>(param));
        if (desc != nullptr && desc->help != nullptr) return desc->help;
    }
    if (shared.hoverButton == kResetBarButton)
        return shared.resetArmed ? kResetArmedHelp : kResetHelp;
    GuiDelegate& delegate = ctx_.delegate();
    const auto presets = delegate.guiPresets();
    const int current = delegate.guiCurrentPreset();
    // A negative or out-of-range preset index, or an empty description, leaves the default help.
    if (current >= 0 && static_cast<std::size_t>(current) < presets.size() &&
        !presets[static_cast<std::size_t>(current)].description.empty())
        return presets[static_cast<std::size_t>(current)].description;
    return kDefaultHelp;
}

void HelpView::paint(cairo_t* cr) {
    const std::string now = text();
    // Wrapping is redone only when the text changed or lines_ was emptied, not on every paint.
    if (now != wrapped_ || lines_.empty()) {
        wrapped_ = now;
        lines_ = wrapText(cr, now, 10.0, false, ctx_.spec().baseWidth, 3);
    }
    setColour(cr, ctx_.spec().palette[kDimText]);
    const double bottom = ctx_.layout().contentBottom;
    for (std::size_t i = 0; i < lines_.size(); ++i)
        drawText(cr, 16.0, bottom + 16.0 + 13.0 * static_cast<double>(i), lines_[i], 10.0, false);
}

// Emptying lines_ makes the next paint wrap the same text again against the new layout.
void HelpView::layoutChanged() {
    lines_.clear();
}

} // namespace plugincore
