// The CLAP plug-in ABI (version 1.2.10) as far as MirzoBaltek uses it: entry, factories, the
// plug-in and host records, events, process, streams, and the extensions the instrument offers or
// asks the host for. Type names, field order, field types and constant values follow the published
// standard, so the same sources also build against the official headers (CLAP_INCLUDE_DIR); code
// includes only <clap/clap.h>. Only names are declared; the one function defined is
// clap_version_is_compatible.
#pragma once

#include "plugin.h"

extern "C" {

// ---- entry and plug-in factory ----

typedef struct clap_plugin_entry {
    clap_version_t clap_version;
    bool (*init)(const char* plugin_path);
    void (*deinit)(void);
    const void* (*get_factory)(const char* factory_id);
} clap_plugin_entry_t;

// The one symbol a plug-in module exports.
[[gnu::visibility("default")]] extern const clap_plugin_entry_t clap_entry;

inline constexpr char CLAP_PLUGIN_FACTORY_ID[] = "clap.plugin-factory";

typedef struct clap_plugin_factory {
    uint32_t (*get_plugin_count)(const struct clap_plugin_factory* factory);
    const clap_plugin_descriptor_t* (*get_plugin_descriptor)(
        const struct clap_plugin_factory* factory, uint32_t index);
    const clap_plugin_t* (*create_plugin)(const struct clap_plugin_factory* factory,
                                          const clap_host_t* host, const char* plugin_id);
} clap_plugin_factory_t;

} // extern "C"

#include "ext/audio-ports.h"
#include "ext/gui.h"
#include "ext/log.h"
#include "ext/note-ports.h"
#include "ext/params.h"
#include "ext/preset-load.h"
#include "ext/state.h"
#include "ext/tail.h"
#include "ext/timer-support.h"
#include "ext/voice-info.h"
#include "factory/preset-discovery.h"

// The layout is the ABI: a host built against the official headers copies events by their size
// field and reads these records at these offsets.
static_assert(sizeof(clap_event_header_t) == 16);
static_assert(sizeof(clap_event_note_t) == 40);
static_assert(sizeof(clap_event_param_value_t) == 56);
static_assert(sizeof(clap_event_param_mod_t) == 56);
static_assert(sizeof(clap_event_param_gesture_t) == 20);
static_assert(sizeof(clap_event_midi_t) == 24);
static_assert(sizeof(clap_event_transport_t) == 104);
static_assert(offsetof(clap_event_transport_t, tempo) == 40);
static_assert(offsetof(clap_event_param_value_t, value) == 48);
static_assert(sizeof(clap_process_t) == 64);
static_assert(offsetof(clap_process_t, audio_outputs) == 32);
static_assert(offsetof(clap_process_t, out_events) == 56);
static_assert(sizeof(clap_plugin_t) == 96);
static_assert(offsetof(clap_plugin_t, process) == 72);
static_assert(sizeof(clap_plugin_descriptor_t) == 88);
static_assert(sizeof(clap_host_t) == 88);
static_assert(sizeof(clap_param_info_t) == 1320);
static_assert(offsetof(clap_param_info_t, min_value) == 1296);
static_assert(sizeof(clap_audio_port_info_t) == 288);
static_assert(sizeof(clap_note_port_info_t) == 268);
static_assert(sizeof(clap_window_t) == 16);
static_assert(sizeof(clap_gui_resize_hints_t) == 12);
static_assert(offsetof(clap_gui_resize_hints_t, aspect_ratio_width) == 4);
static_assert(sizeof(clap_plugin_gui_t) == 15 * sizeof(void*));
static_assert(offsetof(clap_plugin_gui_t, set_parent) == 10 * sizeof(void*));
static_assert(sizeof(clap_host_gui_t) == 5 * sizeof(void*));
static_assert(offsetof(clap_host_gui_t, request_resize) == sizeof(void*));
static_assert(sizeof(clap_plugin_timer_support_t) == sizeof(void*));
static_assert(sizeof(clap_host_timer_support_t) == 2 * sizeof(void*));
