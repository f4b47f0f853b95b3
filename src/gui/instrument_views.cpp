// The instrument's editor regions, front to back: input walks this list from the front,
// painting from the back. A new region is a View in a file of its own and one line here.
//   - Overlays first (an open overlay takes every press): the save dialog, then the value
//     entry and the menu (never open together), then the preset browser.
//   - Then the window's regions, which do not overlap: the pattern bank and the sequencer, the
//     preset bar, the bar's own buttons, the header, the panels and the help line.
// A region that needs the keyboard opens through WindowContext::grabKeyboard and gets keys by
// answering View::key while it is open; being in front of the others it sees them first.

#include "gui/instrument_window.h"

#include <memory>
#include <vector>

#include "gui/core/controls/bar_view.h"
#include "gui/core/controls/entry_view.h"
#include "gui/core/controls/header_view.h"
#include "gui/core/controls/help_view.h"
#include "gui/core/controls/menu_view.h"
#include "gui/core/controls/panels_view.h"
#include "gui/core/presets/preset_bar_view.h"
#include "gui/core/presets/preset_browser_view.h"
#include "gui/core/presets/preset_list.h"
#include "gui/core/presets/save_dialog_view.h"
#include "gui/core/sequencer/bank_view.h"
#include "gui/core/sequencer/sequencer_view.h"

namespace mirzobaltek {

using plugincore::View;

std::vector<std::unique_ptr<View>> makeInstrumentViews(plugincore::WindowContext& ctx) {
    auto entry = std::make_unique<plugincore::EntryView>(ctx);
    auto menu = std::make_unique<plugincore::MenuView>(ctx);
    auto panels = std::make_unique<plugincore::PanelsView>(ctx, *menu, *entry);
    auto sequencer = std::make_unique<plugincore::SequencerView>(ctx, *entry);
    auto bank = std::make_unique<plugincore::BankView>(ctx, sequencer->editor());
    // The preset bar, the browser, the save dialog and the help line share one copy of the list.
    auto presets = std::make_shared<plugincore::PresetList>();
    auto saveDialog = std::make_unique<plugincore::SaveDialogView>(ctx, presets);
    auto browser = std::make_unique<plugincore::PresetBrowserView>(ctx, presets);
    auto presetBar =
        std::make_unique<plugincore::PresetBarView>(ctx, presets, *browser, *saveDialog);

    std::vector<std::unique_ptr<View>> views;
    views.push_back(std::move(saveDialog));
    views.push_back(std::move(entry));
    views.push_back(std::move(menu));
    views.push_back(std::move(browser));
    views.push_back(std::move(bank));
    views.push_back(std::move(sequencer));
    views.push_back(std::move(presetBar));
    views.push_back(std::make_unique<plugincore::BarView>(ctx));
    views.push_back(std::make_unique<plugincore::HeaderView>(ctx));
    views.push_back(std::move(panels));
    views.push_back(std::make_unique<plugincore::HelpView>(ctx, presets));
    return views;
}

} // namespace mirzobaltek
