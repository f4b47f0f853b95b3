// CLAP extension: state.
#pragma once

#include "../plugin.h"

extern "C" {

inline constexpr char CLAP_EXT_STATE[] = "clap.state";

// save writes the whole state into the stream and load rebuilds it from one; each returns false on
// failure.
typedef struct clap_plugin_state {
    bool (*save)(const clap_plugin_t* plugin, const clap_ostream_t* stream);
    bool (*load)(const clap_plugin_t* plugin, const clap_istream_t* stream);
} clap_plugin_state_t;

typedef struct clap_host_state {
    // Lets the plug-in tell the host that its state has changed since it was last saved.
    void (*mark_dirty)(const clap_host_t* host);
} clap_host_state_t;

} // extern "C"
