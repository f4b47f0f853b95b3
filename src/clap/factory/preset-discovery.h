// CLAP preset-discovery factory, provider, indexer and metadata receiver.
#pragma once

#include "../plugin.h"

extern "C" {

// ---- preset discovery ----

inline constexpr char CLAP_PRESET_DISCOVERY_FACTORY_ID[] = "clap.preset-discovery-factory/2";
// The draft name of the same factory, for hosts that look it up by that id.
inline constexpr char CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT[] =
    "clap.preset-discovery-factory/draft-2";

// Decides how a location is read: as a file path, or as null for presets held inside the module.
enum clap_preset_discovery_location_kind {
    CLAP_PRESET_DISCOVERY_LOCATION_FILE = 0,
    CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN = 1, // presets inside the module; location is null
};

// Bits combined in the flags of locations, soundpacks and single presets.
enum clap_preset_discovery_flags {
    CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT = 1 << 0,
    CLAP_PRESET_DISCOVERY_IS_USER_CONTENT = 1 << 1,
    CLAP_PRESET_DISCOVERY_IS_DEMO_CONTENT = 1 << 2,
    CLAP_PRESET_DISCOVERY_IS_FAVORITE = 1 << 3,
};

// Filled by the host and passed to get_metadata. The provider calls begin_preset for each preset,
// and the setters that follow apply to the preset begun last. receiver_data carries the host's own
// context.
typedef struct clap_preset_discovery_metadata_receiver {
    void* receiver_data;
    void (*on_error)(const struct clap_preset_discovery_metadata_receiver* receiver,
                     int32_t os_error, const char* error_message);
    // false: the provider must stop calling the receiver.
    bool (*begin_preset)(const struct clap_preset_discovery_metadata_receiver* receiver,
                         const char* name, const char* load_key);
    // A preset may name several plug-ins, one per call.
    void (*add_plugin_id)(const struct clap_preset_discovery_metadata_receiver* receiver,
                          const clap_universal_plugin_id_t* plugin_id);
    void (*set_soundpack_id)(const struct clap_preset_discovery_metadata_receiver* receiver,
                             const char* soundpack_id);
    // Takes clap_preset_discovery_flags bits for the current preset.
    void (*set_flags)(const struct clap_preset_discovery_metadata_receiver* receiver,
                      uint32_t flags);
    void (*add_creator)(const struct clap_preset_discovery_metadata_receiver* receiver,
                        const char* creator);
    void (*set_description)(const struct clap_preset_discovery_metadata_receiver* receiver,
                            const char* description);
    // Either time may be CLAP_TIMESTAMP_UNKNOWN, which is 0.
    void (*set_timestamps)(const struct clap_preset_discovery_metadata_receiver* receiver,
                           clap_timestamp creation_time, clap_timestamp modification_time);
    void (*add_feature)(const struct clap_preset_discovery_metadata_receiver* receiver,
                        const char* feature);
    // Free key/value pairs; the receiver gives the keys no fixed meaning.
    void (*add_extra_info)(const struct clap_preset_discovery_metadata_receiver* receiver,
                           const char* key, const char* value);
} clap_preset_discovery_metadata_receiver_t;

// Declares a preset file type that the host should scan, matched by its extension.
typedef struct clap_preset_discovery_filetype {
    const char* name;
    const char* description;
    const char* file_extension; // without the dot
} clap_preset_discovery_filetype_t;

// With kind FILE, location is a path; with kind PLUGIN, it is null.
typedef struct clap_preset_discovery_location {
    uint32_t flags; // clap_preset_discovery_flags
    const char* name;
    uint32_t kind; // clap_preset_discovery_location_kind
    const char* location;
} clap_preset_discovery_location_t;

// The id here is the one that presets point to through set_soundpack_id.
typedef struct clap_preset_discovery_soundpack {
    uint32_t flags;
    const char* id;
    const char* name;
    const char* description;
    const char* homepage_url;
    const char* vendor;
    const char* image_path;
    clap_timestamp release_timestamp;
} clap_preset_discovery_soundpack_t;

// Names a provider; the factory lists these descriptors, and the id chooses one in create.
typedef struct clap_preset_discovery_provider_descriptor {
    clap_version_t clap_version;
    const char* id;
    const char* name;
    const char* vendor;
} clap_preset_discovery_provider_descriptor_t;

// Made by the factory's create. init must succeed before get_metadata is called, and destroy ends
// the provider. provider_data belongs to the provider.
typedef struct clap_preset_discovery_provider {
    const clap_preset_discovery_provider_descriptor_t* desc;
    void* provider_data;
    bool (*init)(const struct clap_preset_discovery_provider* provider);
    void (*destroy)(const struct clap_preset_discovery_provider* provider);
    // Reports every preset at one declared location to the receiver; returns false on failure.
    bool (*get_metadata)(const struct clap_preset_discovery_provider* provider,
                         uint32_t location_kind, const char* location,
                         const clap_preset_discovery_metadata_receiver_t* metadata_receiver);
    const void* (*get_extension)(const struct clap_preset_discovery_provider* provider,
                                 const char* extension_id);
} clap_preset_discovery_provider_t;

// Host-provided. The provider calls the declare functions, usually from init, to say which files,
// locations and soundpacks the host should index.
typedef struct clap_preset_discovery_indexer {
    clap_version_t clap_version;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    void* indexer_data;
    bool (*declare_filetype)(const struct clap_preset_discovery_indexer* indexer,
                             const clap_preset_discovery_filetype_t* filetype);
    bool (*declare_location)(const struct clap_preset_discovery_indexer* indexer,
                             const clap_preset_discovery_location_t* location);
    bool (*declare_soundpack)(const struct clap_preset_discovery_indexer* indexer,
                              const clap_preset_discovery_soundpack_t* soundpack);
    const void* (*get_extension)(const struct clap_preset_discovery_indexer* indexer,
                                 const char* extension_id);
} clap_preset_discovery_indexer_t;

// get_descriptor takes an index below count. create makes the provider with the given id, bound to
// the host's indexer.
typedef struct clap_preset_discovery_factory {
    uint32_t (*count)(const struct clap_preset_discovery_factory* factory);
    const clap_preset_discovery_provider_descriptor_t* (*get_descriptor)(
        const struct clap_preset_discovery_factory* factory, uint32_t index);
    const clap_preset_discovery_provider_t* (*create)(
        const struct clap_preset_discovery_factory* factory,
        const clap_preset_discovery_indexer_t* indexer, const char* provider_id);
} clap_preset_discovery_factory_t;

} // extern "C"
