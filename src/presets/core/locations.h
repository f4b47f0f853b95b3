#pragma once

// Where presets live: a factory folder next to the plug-in's file, the user's folder under the
// XDG configuration directory, and the user's pack folder beside it. An empty string means the
// location is not available. Nothing here keeps state; any thread may call it.

#include <cstddef>
#include <string>
#include <string_view>

#include "presets/core/preset_text.h"

namespace plugincore {

// Longest stem presetFileStem produces, so that stem plus extension stays well inside the
// file-name limit of every Linux file system.
inline constexpr std::size_t kMaxPresetFileStem = 128;

// A function whose address lies inside whatever binary the framework was linked into, so that
// the dynamic loader can name that file.
void dsoAnchor();

// The first factory preset folder next to the file holding this code.
std::string factoryPresetDir(const PresetContext& ctx);

// The same search next to a given module file.
std::string factoryPresetDirNear(const PresetContext& ctx, std::string_view moduleFile);

// $XDG_CONFIG_HOME/<product>/presets, else $HOME/.config/<product>/presets; only absolute
// values count. The folder is not created.
std::string userPresetDir(const PresetContext& ctx);

// Letters, digits, '-' and '_' are kept, every run of anything else becomes one '_' (none at the
// start), trailing '_' are dropped, at most kMaxPresetFileStem bytes. The result can never hold
// a path separator or a dot, so it always names a file inside its folder. May be empty.
std::string presetFileStem(std::string_view text);

// userPresetDir[/<folder stem>]/<name stem or "preset">.<extension>; "" without a user folder.
std::string userPresetPathIn(const PresetContext& ctx, std::string_view folder,
                             std::string_view name);
std::string userPresetPath(const PresetContext& ctx, std::string_view name);

// The pack file extension without the dot: the preset extension followed by "pack".
std::string presetPackExtension(const PresetContext& ctx);

// "packs" beside the user preset folder; "" without a user folder.
std::string presetPackDir(const PresetContext& ctx);

} // namespace plugincore
