#pragma once

// The preset controls of the bottom bar: the "PRESET" caption, previous and next (which walk the
// whole list and wrap at both ends), the name box (the current preset, "Init" without one, " *"
// once it was edited; a press opens the browser) and SAVE (opens the save dialog). Buttons 1 and
// 3 press them; the wheel does nothing here.
//
// It also keeps the shared preset list in step with the plug-in at every tick.

#include <memory>
#include <string>

#include "gui/core/window/view.h"

namespace plugincore {

class PresetList;
class PresetBrowserView;
class SaveDialogView;

class PresetBarView final : public View {
public:
    PresetBarView(WindowContext& ctx, std::shared_ptr<PresetList> presets,
                  PresetBrowserView& browser, SaveDialogView& dialog);

    // Loads the preset d places away from the current one, wrapping around the list; without a
    // current preset, next loads the first and previous the last.
    void stepPreset(int d);
    // What the name box says: "Init" without a current preset, else its name, followed by " *"
    // once it was edited (a name too wide for the box is cut short when drawn).
    std::string label() const;

    void paintStatic(cairo_t* cr) override;
    void paint(cairo_t* cr) override;
    void idle() override;
    bool needsPaint() override;
    PressResult press(const Press& p) override;
    bool hover(double x, double y) override;
    void leave() override;

private:
    int buttonAt(double x, double y) const;

    std::shared_ptr<PresetList> presets_;
    PresetBrowserView& browser_;
    SaveDialogView& dialog_;
    bool changed_ = false;
};

} // namespace plugincore
