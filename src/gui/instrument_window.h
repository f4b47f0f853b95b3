#pragma once

// The instrument's editor: its window description (titles, palette, panels, sizes, the
// parameters that RESET keeps, its regions) and createGui, which opens the generic window with it.

#include <cstdint>
#include <memory>
#include <vector>

#include "gui/core/sequencer/pattern_access.h"
#include "gui/core/window/gui_delegate.h"
#include "gui/core/window/view.h"
#include "gui/core/window/window_host.h"
#include "gui/core/window/window_spec.h"

namespace mirzobaltek {

inline constexpr int kPanelCount = 12;
inline constexpr int kPanelRows = 4;
inline constexpr int kResetKeepCount = 7;

extern const plugincore::PanelSpec kPanelSpecs[kPanelCount];
extern const int kRowStart[kPanelRows];
extern const int kRowCount[kPanelRows];
// Left alone by RESET: the pattern, its chain and trigger, the play mode and the step rate.
extern const std::uint32_t kResetKeep[kResetKeepCount];

// The editor's regions, front to back (instrument_views.cpp): the kWindowSpec's makeViews.
std::vector<std::unique_ptr<plugincore::View>> makeInstrumentViews(plugincore::WindowContext& ctx);

// The constant part of the editor's description; the run-time parts (bank access, host,
// ornament) are empty in it.
extern const plugincore::WindowSpec kWindowSpec;

// kWindowSpec with the bank access and the host filled in (either may be null) and the preset
// context, no ornament.
plugincore::WindowSpec windowSpecFor(plugincore::PatternAccess* patterns,
                                     plugincore::WindowHost* host);

// Opens the editor for the instance behind the three interfaces; null when no window could be
// made (no X display). The caller owns the window.
plugincore::Gui* createGui(plugincore::GuiDelegate& delegate, plugincore::PatternAccess& patterns,
                           plugincore::WindowHost& host);

} // namespace mirzobaltek
