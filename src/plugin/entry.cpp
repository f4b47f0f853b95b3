/*
 * Holds the descriptor, the one-entry plug-in factory and the entry functions a host calls before
 * any instance exists. The host asks mirzobaltekEntryGetFactory for a factory by id. The plug-in
 * factory reports a single descriptor at index 0 and builds instances only for the matching
 * plug-in id, while the preset-discovery ids are answered by the presets module's factory. Init
 * keeps no state, so deinit has nothing to undo.
 */
#include "plugin/entry.h"

#include <cstring>
#include <new>

#include "plugin/mirzobaltek_plugin.h"
#include "presets/instrument_discovery.h"

namespace mirzobaltek {

// The descriptor's features list ends at a null entry, which is why seven slots hold six names.
const char* const kFeatures[7] = {"instrument", "synthesizer", "stereo", "bass",
                                  "acid",       "analog",      nullptr};

// The first member is the CLAP version the descriptor targets; the same URL fills the url, manual
// and support fields.
const clap_plugin_descriptor_t kDescriptor = {
    {1, 2, 10},
    kPluginId,
    kPluginName,
    kPluginVendor,
    kPluginUrl,
    kPluginUrl,
    kPluginUrl,
    kPluginVersion,
    "A monophonic bass synthesiser built from the TB-303 service notes: a falling-ramp "
    "oscillator into the four-stage transistor ladder with its unequal capacitors, the "
    "envelope-modulation bias, the accent sweep with its 68 ms time constant, and an overdrive "
    "stage after it. Played from the host, velocity makes an accent and overlapping notes make a "
    "slide.",
    kFeatures,
};

const clap_plugin_factory_t gPluginFactory = {factoryCount, factoryGetDescriptor, factoryCreate};

bool mirzobaltekEntryInit(const char* pluginPath) {
    (void)pluginPath;
    return true;
}

void mirzobaltekEntryDeinit() {}

const void* mirzobaltekEntryGetFactory(const char* factoryId) {
    if (!factoryId) return nullptr;
    if (std::strcmp(factoryId, CLAP_PLUGIN_FACTORY_ID) == 0) return &gPluginFactory;
    // The current and the compatibility id of preset discovery both yield the same provider
    // factory.
    if (std::strcmp(factoryId, CLAP_PRESET_DISCOVERY_FACTORY_ID) == 0 ||
        std::strcmp(factoryId, CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT) == 0)
        return presetDiscoveryFactory();
    return nullptr;
}

std::uint32_t factoryCount(const clap_plugin_factory_t* factory) {
    (void)factory;
    return 1;
}

const clap_plugin_descriptor_t* factoryGetDescriptor(const clap_plugin_factory_t* factory,
                                                     std::uint32_t index) {
    (void)factory;
    return index == 0 ? &kDescriptor : nullptr;
}

const clap_plugin_t* factoryCreate(const clap_plugin_factory_t* factory, const clap_host_t* host,
                                   const char* pluginId) {
    (void)factory;
    // A major version of 0 marks a pre-release host; it gets no instance, and neither does a call
    // without an id.
    if (!host || host->clap_version.major == 0 || !pluginId) return nullptr;
    if (std::strcmp(pluginId, kPluginId) != 0) return nullptr;
    // nothrow new turns an allocation failure into a null result instead of an exception crossing
    // the C boundary; the instance then lives until the destroy callback deletes it.
    auto* instance = new (std::nothrow) MirzoBaltekPlugin(host);
    return instance ? instance->clapPlugin() : nullptr;
}

} // namespace mirzobaltek
