// CLAP core records: version, ids, events, audio buffers, the process call, host, plug-in, streams.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// ---- version, ids, sizes, fixed-point time ----

typedef struct clap_version {
    // The three numbers are compared separately, not as one packed value.
    uint32_t major;
    uint32_t minor;
    uint32_t revision;
} clap_version_t;

inline constexpr uint32_t CLAP_VERSION_MAJOR = 1;
inline constexpr uint32_t CLAP_VERSION_MINOR = 2;
inline constexpr uint32_t CLAP_VERSION_REVISION = 10;
inline constexpr clap_version_t CLAP_VERSION = {CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR,
                                                CLAP_VERSION_REVISION};

// Versions 0.x.y were development releases and are not ABI compatible.
inline constexpr bool clap_version_is_compatible(const clap_version_t v) {
    // Only the major number matters: {1, 0, 0} and {1, 9, 3} pass, {0, 9, 0} fails.
    return v.major >= 1;
}

typedef uint32_t clap_id;
// Used to mean "no id", for example an audio port with no in-place pair.
inline constexpr clap_id CLAP_INVALID_ID = UINT32_MAX;

// Sizes of fixed char arrays, such as name fields and paths, with the terminator included.
enum {
    CLAP_NAME_SIZE = 256,
    CLAP_PATH_SIZE = 1024,
};

inline constexpr int64_t CLAP_BEATTIME_FACTOR = 1LL << 31;
inline constexpr int64_t CLAP_SECTIME_FACTOR = 1LL << 31;
typedef int64_t clap_beattime;
typedef int64_t clap_sectime;

typedef uint64_t clap_timestamp;
inline constexpr clap_timestamp CLAP_TIMESTAMP_UNKNOWN = 0;

typedef struct clap_universal_plugin_id {
    const char* abi; // "clap", "vst3", ...
    const char* id;
} clap_universal_plugin_id_t;

// ---- events ----

typedef struct clap_event_header {
    // Used to step through events and copy them without knowing their type.
    uint32_t size; // whole event, header included
    uint32_t time; // sample offset within the block
    uint16_t space_id;
    uint16_t type;
    uint32_t flags;
} clap_event_header_t;

// Space 0 holds the event types listed below; other spaces can reuse the same type numbers.
inline constexpr uint16_t CLAP_CORE_EVENT_SPACE_ID = 0;

enum clap_event_flags {
    CLAP_EVENT_IS_LIVE = 1 << 0,
    CLAP_EVENT_DONT_RECORD = 1 << 1,
};

// Values for header.type when space_id is CLAP_CORE_EVENT_SPACE_ID.
enum {
    CLAP_EVENT_NOTE_ON = 0,
    CLAP_EVENT_NOTE_OFF = 1,
    CLAP_EVENT_NOTE_CHOKE = 2,
    CLAP_EVENT_NOTE_END = 3,
    CLAP_EVENT_NOTE_EXPRESSION = 4,
    CLAP_EVENT_PARAM_VALUE = 5,
    CLAP_EVENT_PARAM_MOD = 6,
    CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
    CLAP_EVENT_PARAM_GESTURE_END = 8,
    CLAP_EVENT_TRANSPORT = 9,
    CLAP_EVENT_MIDI = 10,
    CLAP_EVENT_MIDI_SYSEX = 11,
    CLAP_EVENT_MIDI2 = 12,
};

// Note addresses use -1 as a wildcard in every field.
typedef struct clap_event_note {
    clap_event_header_t header;
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    double velocity; // 0..1
} clap_event_note_t;

typedef struct clap_event_param_value {
    clap_event_header_t header;
    clap_id param_id;
    // An opaque pointer the plug-in may attach to a parameter; a host hands it back unchanged.
    void* cookie;
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    // A plain value in the parameter's own range, not normalised.
    double value;
} clap_event_param_value_t;

typedef struct clap_event_param_mod {
    clap_event_header_t header;
    clap_id param_id;
    void* cookie;
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    // Added on top of the parameter's value without changing the stored value.
    double amount;
} clap_event_param_mod_t;

typedef struct clap_event_param_gesture {
    clap_event_header_t header;
    clap_id param_id;
} clap_event_param_gesture_t;

// Each bit says which transport fields hold valid data; the rest should be ignored.
enum clap_transport_flags {
    CLAP_TRANSPORT_HAS_TEMPO = 1 << 0,
    CLAP_TRANSPORT_HAS_BEATS_TIMELINE = 1 << 1,
    CLAP_TRANSPORT_HAS_SECONDS_TIMELINE = 1 << 2,
    CLAP_TRANSPORT_HAS_TIME_SIGNATURE = 1 << 3,
    CLAP_TRANSPORT_IS_PLAYING = 1 << 4,
    CLAP_TRANSPORT_IS_RECORDING = 1 << 5,
    CLAP_TRANSPORT_IS_LOOP_ACTIVE = 1 << 6,
    CLAP_TRANSPORT_IS_WITHIN_PRE_ROLL = 1 << 7,
};

typedef struct clap_event_transport {
    clap_event_header_t header;
    uint32_t flags; // clap_transport_flags
    clap_beattime song_pos_beats;
    clap_sectime song_pos_seconds;
    double tempo; // BPM
    double tempo_inc;
    clap_beattime loop_start_beats;
    clap_beattime loop_end_beats;
    clap_sectime loop_start_seconds;
    clap_sectime loop_end_seconds;
    clap_beattime bar_start;
    int32_t bar_number;
    uint16_t tsig_num;
    uint16_t tsig_denom;
} clap_event_transport_t;

typedef struct clap_event_midi {
    clap_event_header_t header;
    uint16_t port_index;
    // A status byte followed by up to two data bytes.
    uint8_t data[3];
} clap_event_midi_t;

// Delivered sorted by time.
typedef struct clap_input_events {
    // Belongs to whoever built the list; size and get read from it.
    void* ctx;
    uint32_t (*size)(const struct clap_input_events* list);
    const clap_event_header_t* (*get)(const struct clap_input_events* list, uint32_t index);
} clap_input_events_t;

typedef struct clap_output_events {
    void* ctx;
    // Copies the event; false when the host could not take it.
    bool (*try_push)(const struct clap_output_events* list, const clap_event_header_t* event);
} clap_output_events_t;

// ---- audio and the process call ----

typedef struct clap_audio_buffer {
    // One array per channel; a buffer fills either data32 or data64.
    float** data32;
    double** data64;
    uint32_t channel_count;
    uint32_t latency;
    // Bit i set means channel i holds one constant value for the whole block.
    uint64_t constant_mask;
} clap_audio_buffer_t;

// Any value other than CLAP_PROCESS_ERROR lets processing continue; the others say how soon the
// plug-in can be left idle.
enum {
    CLAP_PROCESS_ERROR = 0,
    CLAP_PROCESS_CONTINUE = 1,
    CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
    CLAP_PROCESS_TAIL = 3,
    CLAP_PROCESS_SLEEP = 4,
};
typedef int32_t clap_process_status;

typedef struct clap_process {
    int64_t steady_time; // -1 when unknown
    uint32_t frames_count;
    const clap_event_transport_t* transport; // null for a free-running host
    const clap_audio_buffer_t* audio_inputs;
    clap_audio_buffer_t* audio_outputs;
    // These counts give the lengths of the two buffer arrays above.
    uint32_t audio_inputs_count;
    uint32_t audio_outputs_count;
    const clap_input_events_t* in_events;
    const clap_output_events_t* out_events;
} clap_process_t;

// ---- host and plug-in ----

typedef struct clap_host {
    clap_version_t clap_version;
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    // Returns null for an id the host does not offer.
    const void* (*get_extension)(const struct clap_host* host, const char* extension_id);
    // Asks the host to deactivate and reactivate the plug-in.
    void (*request_restart)(const struct clap_host* host);
    void (*request_process)(const struct clap_host* host);
    // Asks the host to call the plug-in's on_main_thread from the main thread.
    void (*request_callback)(const struct clap_host* host);
} clap_host_t;

typedef struct clap_plugin_descriptor {
    clap_version_t clap_version;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    const char* const* features; // null-terminated
} clap_plugin_descriptor_t;

// Lifecycle: init, then activate, then start_processing before process; stop_processing and
// deactivate undo these in reverse order, and destroy comes last. reset is valid only while the
// plug-in is active.
typedef struct clap_plugin {
    const clap_plugin_descriptor_t* desc;
    void* plugin_data;
    bool (*init)(const struct clap_plugin* plugin);
    void (*destroy)(const struct clap_plugin* plugin);
    bool (*activate)(const struct clap_plugin* plugin, double sample_rate,
                     uint32_t min_frames_count, uint32_t max_frames_count);
    void (*deactivate)(const struct clap_plugin* plugin);
    bool (*start_processing)(const struct clap_plugin* plugin);
    void (*stop_processing)(const struct clap_plugin* plugin);
    void (*reset)(const struct clap_plugin* plugin);
    clap_process_status (*process)(const struct clap_plugin* plugin, const clap_process_t* process);
    const void* (*get_extension)(const struct clap_plugin* plugin, const char* id);
    void (*on_main_thread)(const struct clap_plugin* plugin);
} clap_plugin_t;

// ---- streams ----

// Both may move fewer bytes than asked: callers loop. 0 is the end of the stream, -1 an error.
typedef struct clap_istream {
    void* ctx;
    // Returns the number of bytes moved.
    int64_t (*read)(const struct clap_istream* stream, void* buffer, uint64_t size);
} clap_istream_t;

typedef struct clap_ostream {
    void* ctx;
    int64_t (*write)(const struct clap_ostream* stream, const void* buffer, uint64_t size);
} clap_ostream_t;

} // extern "C"
