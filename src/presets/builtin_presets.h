#pragma once

// The presets the instrument carries: thirty complete preset texts under their load keys, in key
// order. The preset list shows them under "Factory Presets", hosts load them by key through the
// preset-load extension, and the discovery provider reports them when no factory folder is
// installed next to the module.

#include <cstddef>
#include <string_view>

#include "presets/core/preset_provider.h"

namespace mirzobaltek {

inline constexpr std::size_t kBuiltinPresetCount = 30;

extern const plugincore::BuiltinPreset kBuiltinPresets[kBuiltinPresetCount];

// The entry whose key equals key exactly, or null.
const plugincore::BuiltinPreset* findBuiltinPreset(std::string_view key);

} // namespace mirzobaltek
