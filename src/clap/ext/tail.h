// CLAP extension: tail.
#pragma once

#include "../plugin.h"

extern "C" {

inline constexpr char CLAP_EXT_TAIL[] = "clap.tail";

typedef struct clap_plugin_tail {
    uint32_t (*get)(const clap_plugin_t* plugin); // samples; >= INT32_MAX means endless
} clap_plugin_tail_t;

typedef struct clap_host_tail {
    void (*changed)(const clap_host_t* host); // audio thread only
} clap_host_tail_t;

} // extern "C"
