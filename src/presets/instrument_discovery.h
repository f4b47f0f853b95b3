#pragma once

// The instrument's preset-discovery provider: the framework's provider driven by this product's
// provider record (PresetProviderSpec), so hosts can list the built-in presets and the user's
// preset files without creating the plug-in.

#include <clap/clap.h>

#include "presets/core/preset_provider.h"

namespace mirzobaltek {

// The plug-in id the presets are reported against. It must equal the id in the plug-in's
// descriptor; the plug-in shell checks that at compile time.
inline constexpr char kPresetPluginId[] = "com.velmorrant.mirzobaltek";
inline constexpr char kPresetProviderId[] = "com.velmorrant.mirzobaltek.preset-provider";

// Built on first use; any thread may be first.
const plugincore::PresetProviderSpec& presetProviderSpec();

// The factory the entry hands out for both preset-discovery factory ids.
const clap_preset_discovery_factory_t* presetDiscoveryFactory();

} // namespace mirzobaltek
