// CLAP extension: note ports.
#pragma once

#include "../plugin.h"

extern "C" {

inline constexpr char CLAP_EXT_NOTE_PORTS[] = "clap.note-ports";

// Bits: supported_dialects may combine several, while preferred_dialect names one.
enum clap_note_dialect {
    CLAP_NOTE_DIALECT_CLAP = 1 << 0,
    CLAP_NOTE_DIALECT_MIDI = 1 << 1,
    CLAP_NOTE_DIALECT_MIDI_MPE = 1 << 2,
    CLAP_NOTE_DIALECT_MIDI2 = 1 << 3,
};

typedef struct clap_note_port_info {
    clap_id id;
    uint32_t supported_dialects; // clap_note_dialect bits
    uint32_t preferred_dialect;
    char name[CLAP_NAME_SIZE];
} clap_note_port_info_t;

// Used like audio ports: count, then get for each index below count, for inputs or outputs.
typedef struct clap_plugin_note_ports {
    uint32_t (*count)(const clap_plugin_t* plugin, bool is_input);
    bool (*get)(const clap_plugin_t* plugin, uint32_t index, bool is_input,
                clap_note_port_info_t* info);
} clap_plugin_note_ports_t;

} // extern "C"
