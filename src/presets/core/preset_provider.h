#pragma once

// The CLAP preset-discovery factory and its one provider. Hosts use it to index a plug-in's
// presets without creating the plug-in: the provider declares the preset file type, the factory
// content (a folder next to the module, or else the presets built into it) and the user's preset
// folder, and reports the metadata of each preset it is asked about.
//
// Everything product-specific arrives in a PresetProviderSpec. The factory, its descriptor and
// its strings are process-wide and built once; providers share nothing mutable, so a host may
// run several of them at once on threads of its own.

#include <cstdint>

#include <clap/clap.h>

#include "presets/core/preset_text.h"

namespace plugincore {

// A preset carried inside the plug-in: the key hosts load it by, and its complete preset text.
struct BuiltinPreset {
    const char* key;
    const char* text;
};

// The context fields come first, so the record serves as a PresetContext as it is.
struct PresetProviderSpec : PresetContext {
    const char* providerId;          // the provider's id; hosts create the provider by it
    const char* pluginId;            // the plug-in the presets belong to
    const char* vendor;              // shown by hosts next to the provider's name
    const char* filetypeDescription; // what a preset file is, in a few words
    const BuiltinPreset* builtins;   // in the order they are reported
    uint32_t builtinCount;
};

// The factory for a provider record. The first call fixes the record for the life of the module
// (one product per module); later calls return the same factory whatever they pass. spec must
// outlive the module's use of the factory.
const clap_preset_discovery_factory_t* presetDiscoveryFactory(const PresetProviderSpec& spec);

} // namespace plugincore
