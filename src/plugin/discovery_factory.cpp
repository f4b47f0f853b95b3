#include "plugin/entry.h"

namespace mirzobaltek {

// No preset provider is built into the module yet, so both discovery ids answer null and hosts
// index no presets. The preset library's provider replaces this definition.
const clap_preset_discovery_factory_t* presetDiscoveryFactory() {
    return nullptr;
}

} // namespace mirzobaltek
