#pragma once

// The help line under the content: what the control under the pointer does, what RESET is
// about to do, the current preset's description, or how to use the editor; up to three lines,
// the last one cut with an ellipsis when the text runs on.

#include <memory>
#include <string>
#include <vector>

#include "gui/core/window/view.h"

namespace plugincore {

class PresetList;

class HelpView final : public View {
public:
    // presets is the editor's copy of the preset list, for the current preset's description.
    HelpView(WindowContext& ctx, std::shared_ptr<const PresetList> presets);

    static constexpr const char* kResetHelp =
        "RESET: every control back to the stock machine -- no mods, no modifications, no drive "
        "and no delay. Click twice.";
    static constexpr const char* kResetArmedHelp =
        "Click again to put every control back to the stock machine. The pattern bank, the play "
        "mode and the clock are left alone.";
    static constexpr const char* kDefaultHelp =
        "Drag a knob to edit, double-click to reset, shift-drag for fine control. Click a menu to "
        "pick from the list. Drag MIDI into the host to take the pattern with you.";

    // The text the line shows now.
    std::string text() const;

    void paint(cairo_t* cr) override;
    void layoutChanged() override;

private:
    std::shared_ptr<const PresetList> presets_;
    std::string wrapped_; // the text the cached lines were made from
    std::vector<std::string> lines_;
};

} // namespace plugincore
