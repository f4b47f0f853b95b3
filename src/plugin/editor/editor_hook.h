#pragma once

// The module's own hook to an instance's editor side, for tests and tools that load the module
// and need to act as its editor would. No host asks for it; the module exports nothing for it
// (clap_entry stays its only symbol): it is an extension id of the instance.
//
//   const auto* hook = static_cast<const mirzobaltek::EditorHook*>(
//       plugin->get_extension(plugin, mirzobaltek::kEditorHookId));
//   plugincore::GuiDelegate* gui = hook->delegate(plugin);
//
// The record is plain data, a table of functions like a CLAP extension, so nothing about the
// instance's C++ type crosses the dlopen boundary: no cast of plugin_data, no type information.
// It hands out the same three interfaces the module's editor is given. The number at the end of
// the id is the record's version: a changed record gets a new id.

#include <clap/clap.h>

#include "gui/core/sequencer/pattern_access.h"
#include "gui/core/window/gui_delegate.h"
#include "gui/core/window/window_host.h"

namespace mirzobaltek {

inline constexpr char kEditorHookId[] = "com.velmorrant.mirzobaltek.editor-bridge/1";

struct EditorHook {
    // Each returns null for a null plug-in; the interfaces live as long as the instance.
    plugincore::GuiDelegate* (*delegate)(const clap_plugin_t* plugin);
    plugincore::PatternAccess* (*patterns)(const clap_plugin_t* plugin);
    plugincore::WindowHost* (*windowHost)(const clap_plugin_t* plugin);
};

} // namespace mirzobaltek
