/*
 * Builds the CLAP preset-discovery factory around one product record. presetDiscoveryFactory
 * stores the record in function-local statics on its first call. The factory's create callback
 * then allocates a Provider whose clap struct leads back to it through provider_data. The host
 * calls init, which declares the file type and the factory and user locations on the indexer. It
 * then calls get_metadata for each location, which parses either every built-in preset text or one
 * preset file and reports its name, flags, creator, description and features. Every host callback
 * turns an exception into a failed result, and destroy frees the Provider.
 */
#include "presets/core/preset_provider.h"

#include <cstring>
#include <new>
#include <string>

#include <sys/stat.h>

#include "presets/core/locations.h"

namespace plugincore {

namespace {

// Maps a null C string to an empty literal, so std::string construction and the CLAP fields, which
// are read as C strings, always get a valid pointer.
const char* orEmpty(const char* s) {
    return s != nullptr ? s : "";
}

// Everything derived from the provider record, built once and kept until the module is unloaded.
struct FactoryStatics {
    // The caller's record, held by pointer; no field is copied out of it except through the
    // strings built below.
    const PresetProviderSpec* spec = nullptr;
    std::string providerName;
    std::string filetypeName;
    std::string factoryLocationName;
    std::string userLocationName;
    // descriptor.name points into providerName, so this object must stay where it was built; it
    // lives in a static and is never copied or moved.
    clap_preset_discovery_provider_descriptor_t descriptor{};
    clap_universal_plugin_id_t pluginId{};

    // With a product name "Bass" the strings become "Bass Presets", "Bass Preset", "Bass Factory
    // Presets" and "Bass User Presets"; a null record leaves the ids and the vendor empty.
    explicit FactoryStatics(const PresetProviderSpec* s) : spec(s) {
        const std::string product = s != nullptr ? orEmpty(s->productName) : "";
        providerName = product + " Presets";
        filetypeName = product + " Preset";
        factoryLocationName = product + " Factory Presets";
        userLocationName = product + " User Presets";
        descriptor.clap_version = {1, 2, 10};
        descriptor.id = s != nullptr ? orEmpty(s->providerId) : "";
        descriptor.name = providerName.c_str();
        descriptor.vendor = s != nullptr ? orEmpty(s->vendor) : "";
        pluginId.abi = "clap";
        pluginId.id = s != nullptr ? orEmpty(s->pluginId) : "";
    }
};

// The first caller hands the provider record over; the factory's callbacks can only be reached
// after that, so they always find the statics built.
const FactoryStatics& statics(const PresetProviderSpec* spec = nullptr) {
    // A function-local static is initialised once, thread-safely, from the argument of the first
    // call; spec arguments of later calls, including the default null, are ignored.
    static const FactoryStatics built(spec);
    return built;
}

// One host-created provider; provider_data in clap points back at this object so self can recover
// it. init fills factoryDir and userDir, and get_metadata reads userDir to tell user files from
// factory files.
struct Provider {
    clap_preset_discovery_provider_t clap{};
    const clap_preset_discovery_indexer_t* indexer = nullptr;
    std::string factoryDir;
    std::string userDir;
    bool builtinsDeclared = false;
};

// A null provider gives a null Provider, which each callback checks before use.
Provider* self(const clap_preset_discovery_provider_t* provider) {
    return provider != nullptr ? static_cast<Provider*>(provider->provider_data) : nullptr;
}

// True only for a non-empty path that stat resolves, following links, to a directory; a missing
// folder or any stat error gives false.
bool isDirectory(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A host that left declare_location unset gets no location and no error. loc holds pointers into
// name and location, which only need to live for the duration of the call.
void declareLocation(const clap_preset_discovery_indexer_t* indexer, uint32_t flags,
                     const std::string& name, uint32_t kind, const char* location) {
    if (indexer->declare_location == nullptr) return;
    const clap_preset_discovery_location_t loc{flags, name.c_str(), kind, location};
    indexer->declare_location(indexer, &loc);
}

// The file type must be declared first: if the host has no declare_filetype or rejects it, init
// fails before any location is declared. The factory folder is declared when factoryPresetDir
// returns a path, else the built-in presets are declared as plugin content. The user folder is
// declared only if it exists at init time.
bool initProvider(const clap_preset_discovery_provider_t* provider) {
    Provider* p = self(provider);
    if (p == nullptr || p->indexer == nullptr) return false;
    const FactoryStatics& s = statics();
    if (s.spec == nullptr) return false;
    const clap_preset_discovery_filetype_t filetype{
        s.filetypeName.c_str(), orEmpty(s.spec->filetypeDescription), orEmpty(s.spec->extension)};
    if (p->indexer->declare_filetype == nullptr ||
        !p->indexer->declare_filetype(p->indexer, &filetype))
        return false;

    // Both paths are stored on the Provider because describeFile later tests whether a file lies
    // under userDir.
    p->factoryDir = factoryPresetDir(*s.spec);
    p->userDir = userPresetDir(*s.spec);
    if (!p->factoryDir.empty()) {
        declareLocation(p->indexer, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT, s.factoryLocationName,
                        CLAP_PRESET_DISCOVERY_LOCATION_FILE, p->factoryDir.c_str());
    } else {
        // Without installed factory files the host asks for the presets built into the module.
        p->builtinsDeclared = true;
        declareLocation(p->indexer, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT, s.factoryLocationName,
                        CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr);
    }
    if (isDirectory(p->userDir))
        declareLocation(p->indexer, CLAP_PRESET_DISCOVERY_IS_USER_CONTENT, s.userLocationName,
                        CLAP_PRESET_DISCOVERY_LOCATION_FILE, p->userDir.c_str());
    return true;
}

// Frees the Provider that factoryCreate allocated; a null provider deletes nothing.
void providerDestroy(const clap_preset_discovery_provider_t* provider) {
    delete self(provider);
}

void reportError(const clap_preset_discovery_metadata_receiver_t* receiver,
                 const std::string& message) {
    // Passes OS error code 0, since these messages come from reading and parsing rather than from
    // a raw system call.
    if (receiver->on_error != nullptr) receiver->on_error(receiver, 0, message.c_str());
}

// Reports one preset's metadata after begin_preset has accepted it. Each receiver callback is
// optional and skipped when null. Every preset gets the two fixed features "instrument" and
// "synthesizer" ahead of its own, in file order.
void describe(const clap_preset_discovery_metadata_receiver_t* r, const PresetData& data,
              bool factory) {
    if (r->add_plugin_id != nullptr) r->add_plugin_id(r, &statics().pluginId);
    if (r->set_flags != nullptr)
        r->set_flags(r, factory ? CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT
                                : CLAP_PRESET_DISCOVERY_IS_USER_CONTENT);
    if (!data.author.empty() && r->add_creator != nullptr) r->add_creator(r, data.author.c_str());
    if (!data.description.empty() && r->set_description != nullptr)
        r->set_description(r, data.description.c_str());
    if (r->add_feature == nullptr) return;
    r->add_feature(r, "instrument");
    r->add_feature(r, "synthesizer");
    for (const std::string& feature : data.features)
        r->add_feature(r, feature.c_str());
}

bool beginPreset(const clap_preset_discovery_metadata_receiver_t* r, const std::string& name,
                 const char* loadKey) {
    // False when the receiver has no begin_preset or declines the preset; callers then skip
    // describing it.
    return r->begin_preset != nullptr && r->begin_preset(r, name.c_str(), loadKey);
}

// Parses each built-in text in table order. Entries with no text or that fail to parse are skipped
// without an error report. The preset name falls back to the entry's key, and the key is always
// passed as the load key. A false from begin_preset stops the whole walk, yet the function still
// returns true.
bool describeBuiltins(const PresetProviderSpec& spec,
                      const clap_preset_discovery_metadata_receiver_t* receiver) {
    for (uint32_t i = 0; spec.builtins != nullptr && i < spec.builtinCount; ++i) {
        const BuiltinPreset& builtin = spec.builtins[i];
        if (builtin.text == nullptr) continue;
        PresetData data;
        std::string error;
        if (!parsePreset(spec, builtin.text, std::strlen(builtin.text), data, error)) continue;
        const char* key = orEmpty(builtin.key);
        if (!beginPreset(receiver, data.name.empty() ? std::string(key) : data.name, key)) break;
        describe(receiver, data, true);
    }
    return true;
}

// A read or parse failure is reported to the receiver and returned as false. A file counts as user
// content when its path starts with userDir, e.g. "/u/Presets/Deep.bass" under userDir
// "/u/Presets", and as factory content otherwise. The load key is always empty.
bool describeFile(const Provider& p, const PresetProviderSpec& spec, const char* location,
                  const clap_preset_discovery_metadata_receiver_t* receiver) {
    PresetData data;
    std::string error;
    if (!parsePresetFile(spec, location, data, error)) {
        reportError(receiver, error);
        return false;
    }
    const bool user = !p.userDir.empty() && std::string_view(location).starts_with(p.userDir);
    if (beginPreset(receiver, data.name, "")) describe(receiver, data, !user);
    return true;
}

// Dispatches by location kind: PLUGIN lists the built-ins, and FILE with a non-empty path
// describes that one file. Anything else, including FILE with a null or empty path, is reported as
// unsupported and fails.
bool getMetadata(const clap_preset_discovery_provider_t* provider, uint32_t kind,
                 const char* location, const clap_preset_discovery_metadata_receiver_t* receiver) {
    const Provider* p = self(provider);
    if (p == nullptr || receiver == nullptr) return false;
    const FactoryStatics& s = statics();
    if (s.spec == nullptr) return false;
    if (kind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN) return describeBuiltins(*s.spec, receiver);
    if (kind == CLAP_PRESET_DISCOVERY_LOCATION_FILE && location != nullptr && location[0] != '\0')
        return describeFile(*p, *s.spec, location, receiver);
    reportError(receiver, "unsupported preset location");
    return false;
}

// The callbacks the host calls. Parsing allocates; an allocation failure must not unwind into
// the host, so it ends the call as a failure.
bool providerInit(const clap_preset_discovery_provider_t* provider) {
    try {
        return initProvider(provider);
    } catch (...) {
        return false;
    }
}

bool providerGetMetadata(const clap_preset_discovery_provider_t* provider, uint32_t kind,
                         const char* location,
                         const clap_preset_discovery_metadata_receiver_t* receiver) {
    try {
        return getMetadata(provider, kind, location, receiver);
    } catch (...) {
        return false;
    }
}

// The provider offers no extensions, whatever id is asked for.
const void* providerGetExtension(const clap_preset_discovery_provider_t*, const char*) {
    return nullptr;
}

uint32_t factoryCount(const clap_preset_discovery_factory_t*) {
    // Exactly one provider, the one the descriptor in statics() describes.
    return 1;
}

const clap_preset_discovery_provider_descriptor_t*
factoryGetDescriptor(const clap_preset_discovery_factory_t*, uint32_t index) {
    // Only index 0 is valid; the pointer stays valid because the descriptor lives in the static.
    return index == 0 ? &statics().descriptor : nullptr;
}

// Creates a provider only for the record's provider id; any other id, a null indexer or a null id
// yields null. nothrow new turns an allocation failure into null instead of an exception. The
// returned pointer is &p->clap, whose provider_data leads the other callbacks and destroy back to
// p.
const clap_preset_discovery_provider_t*
factoryCreate(const clap_preset_discovery_factory_t*,
              const clap_preset_discovery_indexer_t* indexer, const char* providerId) {
    const FactoryStatics& s = statics();
    if (indexer == nullptr || providerId == nullptr || s.spec == nullptr) return nullptr;
    if (std::strcmp(providerId, orEmpty(s.spec->providerId)) != 0) return nullptr;
    auto* p = new (std::nothrow) Provider;
    if (p == nullptr) return nullptr;
    p->indexer = indexer;
    p->clap.desc = &s.descriptor;
    p->clap.provider_data = p;
    p->clap.init = providerInit;
    p->clap.destroy = providerDestroy;
    p->clap.get_metadata = providerGetMetadata;
    p->clap.get_extension = providerGetExtension;
    return &p->clap;
}

// A constant table of the three factory callbacks; its address is the same for every caller.
const clap_preset_discovery_factory_t kFactory = {factoryCount, factoryGetDescriptor,
                                                  factoryCreate};

} // namespace

// Fixes the record on the first call, then returns the one shared factory table.
const clap_preset_discovery_factory_t* presetDiscoveryFactory(const PresetProviderSpec& spec) {
    statics(&spec);
    return &kFactory;
}

} // namespace plugincore
