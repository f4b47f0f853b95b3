/*
 * Builds this product's preset record: the shared PresetContext plus provider id, plug-in id,
 * vendor, file-type text and the built-in preset table. It hands the record to the core factory
 * once.
 */
#include "presets/instrument_discovery.h"

#include "presets/builtin_presets.h"
#include "presets/instrument_presets.h"

namespace mirzobaltek {

const plugincore::PresetProviderSpec& presetProviderSpec() {
    static const plugincore::PresetProviderSpec spec = [] {
        plugincore::PresetProviderSpec s{};
        // Assigning through the PresetContext base fills the context fields; the rest are set
        // afterwards.
        static_cast<plugincore::PresetContext&>(s) = presetContext();
        s.providerId = kPresetProviderId;
        s.pluginId = kPresetPluginId;
        s.vendor = "Velmorrant";
        s.filetypeDescription = "MirzoBaltek bass-line preset";
        s.builtins = kBuiltinPresets;
        s.builtinCount = static_cast<uint32_t>(kBuiltinPresetCount);
        return s;
    }();
    return spec;
}

const clap_preset_discovery_factory_t* presetDiscoveryFactory() {
    // Both statics live until the module unloads, so the record outlives every use of the factory,
    // as the core requires.
    static const clap_preset_discovery_factory_t* const factory =
        plugincore::presetDiscoveryFactory(presetProviderSpec());
    return factory;
}

} // namespace mirzobaltek
