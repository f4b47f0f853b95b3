/*
 * Chooses and draws the help line. text() tries the hovered knob, then the hovered slider, for a
 * parameter with help, then the RESET button, then the current preset's description, then the
 * default. paint rewraps only when the text differs from the cached one or layoutChanged cleared
 * the lines, and it draws them 13 units apart below the content.
 */
#include "gui/core/controls/help_view.h"

#include <utility>

#include "gui/core/presets/preset_list.h"
#include "gui/core/window/layout.h"
#include "gui/core/window/window_spec.h"

namespace plugincore {

HelpView::HelpView(WindowContext& ctx, std::shared_ptr<const PresetList> presets)
    : View(ctx), presets_(std::move(presets)) {}

std::string HelpView::text() const {
    const WindowSpec& spec = ctx_.spec();
    const SharedState& shared = ctx_.shared();
    // A negative id means nothing is hovered there; the first id whose parameter has help wins.
    for (const int param : {shared.hoverParam, shared.hoverSliderParam}) {
        if (param < 0) continue;
        const ParamDesc* desc = specParam(spec, static_cast<std::uint32_t>(param));
        if (desc != nullptr && desc->help != nullptr) return desc->help;
    }
    if (shared.hoverButton == kResetBarButton)
        return shared.resetArmed ? kResetArmedHelp : kResetHelp;
    const GuiPreset* current = presets_->currentEntry();
    if (current != nullptr && !current->description.empty()) return current->description;
    return kDefaultHelp;
}

void HelpView::paint(cairo_t* cr) {
    const std::string now = text();
    if (now != wrapped_ || lines_.empty()) {
        wrapped_ = now;
        lines_ = wrapText(cr, now, 10.0, false, ctx_.spec().baseWidth, 3);
    }
    setColour(cr, ctx_.spec().palette.dimText);
    const double bottom = ctx_.layout().contentBottom;
    for (std::size_t i = 0; i < lines_.size(); ++i)
        drawText(cr, 16.0, bottom + 16.0 + 13.0 * static_cast<double>(i), lines_[i], 10.0, false);
}

void HelpView::layoutChanged() {
    lines_.clear();
}

} // namespace plugincore
