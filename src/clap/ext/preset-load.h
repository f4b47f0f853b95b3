// CLAP extension: preset load.
#pragma once

#include "../plugin.h"

extern "C" {

inline constexpr char CLAP_EXT_PRESET_LOAD[] = "clap.preset-load/2";
// The draft name of the same extension, for hosts that ask for that id.
inline constexpr char CLAP_EXT_PRESET_LOAD_COMPAT[] = "clap.preset-load.draft/2";

// location_kind takes a clap_preset_discovery_location_kind value, and load_key picks a preset
// within the location; the result tells whether the load succeeded.
typedef struct clap_plugin_preset_load {
    bool (*from_location)(const clap_plugin_t* plugin, uint32_t location_kind, const char* location,
                          const char* load_key);
} clap_plugin_preset_load_t;

// Host callbacks through which the plug-in reports the result of a load, an error with its OS code
// and message, or success.
typedef struct clap_host_preset_load {
    void (*on_error)(const clap_host_t* host, uint32_t location_kind, const char* location,
                     const char* load_key, int32_t os_error, const char* msg);
    void (*loaded)(const clap_host_t* host, uint32_t location_kind, const char* location,
                   const char* load_key);
} clap_host_preset_load_t;

} // extern "C"
