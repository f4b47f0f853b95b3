// CLAP extension: voice info.
#pragma once

#include "../plugin.h"

extern "C" {

inline constexpr char CLAP_EXT_VOICE_INFO[] = "clap.voice-info";

enum {
    CLAP_VOICE_INFO_SUPPORTS_OVERLAPPING_NOTES = 1 << 0,
};

typedef struct clap_voice_info {
    // voice_count is the number of voices in use now, and voice_capacity is the most the plug-in
    // can hold.
    uint32_t voice_count;
    uint32_t voice_capacity;
    uint64_t flags;
} clap_voice_info_t;

typedef struct clap_plugin_voice_info {
    // Fills info; returns false when the plug-in cannot report voices.
    bool (*get)(const clap_plugin_t* plugin, clap_voice_info_t* info);
} clap_plugin_voice_info_t;

} // extern "C"
