/*
 * Finds presets through the module's preset-discovery factory and resolves the text given to
 * --preset. For each provider the factory lists, discoverPresets hands an Indexer to create, so
 * that the provider's init declares its file type and locations into it. collect then walks those
 * locations and asks the provider for metadata, and a Receiver turns each preset the provider
 * begins into a FoundPreset. choosePreset runs discovery and findPreset, falls back to treating
 * the text as a file path, and otherwise builds a usage problem naming the nearest keys. Each
 * provider is created, initialised, read and destroyed within one pass of the loop.
 */
#include "preset_finder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "nearest.h"

namespace mirzobaltek::render {
namespace {

namespace fs = std::filesystem;

// One declared location: its kind and its path, empty when the provider gave none.
struct Location {
    uint32_t kind = 0;
    std::string path;
};

// What the provider declares when it starts.
struct Indexer {
    std::string extension;
    std::vector<Location> locations;
    // The callback table given to the provider; indexer_data points back at this object, so a copy
    // of an Indexer would still fill in the original.
    clap_preset_discovery_indexer clap{};

    // Recovers the Indexer behind a C callback through indexer_data.
    static Indexer& of(const clap_preset_discovery_indexer* i) {
        return *static_cast<Indexer*>(i->indexer_data);
    }

    Indexer() {
        clap.clap_version = CLAP_VERSION;
        clap.name = "mirzobaltek-render";
        clap.vendor = "MirzoBaltek";
        clap.url = "";
        clap.version = "1.0";
        clap.indexer_data = this;
        clap.declare_filetype = [](const clap_preset_discovery_indexer* i,
                                   const clap_preset_discovery_filetype* f) {
            // A later filetype declaration overwrites an earlier one, so only the last extension
            // is kept; a null filetype or extension leaves it unchanged.
            if (f && f->file_extension) of(i).extension = f->file_extension;
            return true;
        };
        clap.declare_location = [](const clap_preset_discovery_indexer* i,
                                   const clap_preset_discovery_location* l) {
            // A null location is stored as an empty path, as for the presets inside the module.
            if (l) of(i).locations.push_back({l->kind, l->location ? l->location : ""});
            return true;
        };
        // Soundpacks are accepted and ignored, and the indexer offers no extensions.
        clap.declare_soundpack = [](const clap_preset_discovery_indexer*,
                                    const clap_preset_discovery_soundpack*) { return true; };
        clap.get_extension = [](const clap_preset_discovery_indexer*, const char*) {
            return static_cast<const void*>(nullptr);
        };
    }
};

// Keeps the name and load key of each preset the provider begins; the other metadata is for
// browsers.
struct Receiver {
    // kind, location and key are set by collect before each get_metadata call and copied into
    // every preset begun during that call.
    uint32_t kind = 0;
    std::string location;
    std::string key; // for files, their name stem
    // Must point at the output list before get_metadata runs, since begin_preset writes through
    // it.
    std::vector<FoundPreset>* out = nullptr;
    clap_preset_discovery_metadata_receiver clap{};

    static Receiver& of(const clap_preset_discovery_metadata_receiver* r) {
        return *static_cast<Receiver*>(r->receiver_data);
    }

    Receiver() {
        clap.receiver_data = this;
        // Errors the provider reports while reading metadata are ignored.
        clap.on_error = [](const clap_preset_discovery_metadata_receiver*, int32_t, const char*) {};
        clap.begin_preset = [](const clap_preset_discovery_metadata_receiver* r, const char* name,
                               const char* loadKey) {
            Receiver& self = of(r);
            // A load key from the provider becomes both key and loadKey; without one the key falls
            // back to the file's stem and loadKey stays empty, e.g. "/p/Warm Pad.preset" gives key
            // "Warm Pad".
            const std::string k = loadKey ? loadKey : "";
            self.out->push_back(
                {name ? name : "", k.empty() ? self.key : k, self.kind, self.location, k});
            return true;
        };
        // The remaining metadata is accepted and discarded.
        clap.add_plugin_id = [](const clap_preset_discovery_metadata_receiver*,
                                const clap_universal_plugin_id*) {};
        clap.set_soundpack_id = [](const clap_preset_discovery_metadata_receiver*, const char*) {};
        clap.set_flags = [](const clap_preset_discovery_metadata_receiver*, uint32_t) {};
        clap.add_creator = [](const clap_preset_discovery_metadata_receiver*, const char*) {};
        clap.set_description = [](const clap_preset_discovery_metadata_receiver*, const char*) {};
        clap.set_timestamps = [](const clap_preset_discovery_metadata_receiver*, clap_timestamp,
                                 clap_timestamp) {};
        clap.add_feature = [](const clap_preset_discovery_metadata_receiver*, const char*) {};
        clap.add_extra_info = [](const clap_preset_discovery_metadata_receiver*, const char*,
                                 const char*) {};
    }
};

// The preset files of a file location: the file itself, or the files of the declared type in
// the folder and its sub-folders, in path order.
std::vector<fs::path> presetFilesAt(const std::string& location, const std::string& extension) {
    std::vector<fs::path> files;
    std::error_code ec;
    // A location that is not a folder, or cannot be checked, is taken as one file, and yields
    // nothing when it is not a regular file, such as a missing path; error codes keep filesystem
    // calls from throwing.
    if (!fs::is_directory(location, ec)) {
        if (fs::is_regular_file(location, ec)) files.emplace_back(location);
        return files;
    }
    // The suffix test is case-sensitive and needs at least one character before the dot, so a file
    // named only ".preset" is skipped.
    const std::string suffix = "." + extension;
    // Unreadable folders are skipped; an error opening or advancing the walk ends it, keeping the
    // files found so far.
    fs::recursive_directory_iterator it(location, fs::directory_options::skip_permission_denied,
                                        ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (it->is_regular_file(ec) && name.size() > suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            files.push_back(it->path());
    }
    // Sorting makes the order independent of the order the folder lists its entries in.
    std::sort(files.begin(), files.end());
    return files;
}

void collect(const clap_preset_discovery_provider* provider, const Indexer& indexer,
             std::vector<FoundPreset>& presets) {
    Receiver receiver;
    receiver.out = &presets;
    for (const Location& l : indexer.locations) {
        receiver.kind = l.kind;
        // Presets inside the module have no path and no stem, so the values left from a previous
        // file are cleared first.
        if (l.kind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN) {
            receiver.location.clear();
            receiver.key.clear();
            provider->get_metadata(provider, l.kind, nullptr, &receiver.clap);
            continue;
        }
        // Other kinds, and file locations when no filetype was declared, are skipped.
        if (l.kind != CLAP_PRESET_DISCOVERY_LOCATION_FILE || indexer.extension.empty()) continue;
        for (const fs::path& file : presetFilesAt(l.path, indexer.extension)) {
            // Kept in the receiver so the c_str pointer stays valid throughout the call.
            receiver.location = file.string();
            receiver.key = file.stem().string();
            provider->get_metadata(provider, l.kind, receiver.location.c_str(), &receiver.clap);
        }
    }
}

} // namespace

bool discoverPresets(const PluginHost& host, PresetCatalogue& catalogue, std::string& error) {
    const auto* factory = static_cast<const clap_preset_discovery_factory*>(
        host.factory(CLAP_PRESET_DISCOVERY_FACTORY_ID));
    // Falls back to the compatibility id when the module offers only that factory.
    if (!factory)
        factory = static_cast<const clap_preset_discovery_factory*>(
            host.factory(CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT));
    // All three factory functions are called below, so a factory missing any counts as none.
    if (!factory || !factory->count || !factory->get_descriptor || !factory->create) {
        error = "the module offers no preset discovery";
        return false;
    }
    for (uint32_t i = 0; i < factory->count(factory); ++i) {
        const clap_preset_discovery_provider_descriptor* desc = factory->get_descriptor(factory, i);
        // A descriptor without an id cannot be passed to create and is skipped.
        if (!desc || !desc->id) continue;
        Indexer indexer;
        const clap_preset_discovery_provider* provider =
            factory->create(factory, &indexer.clap, desc->id);
        if (!provider) continue;
        // The provider is destroyed whether or not init succeeded, and before the Indexer it
        // points at goes out of scope at the end of this pass.
        if (provider->init(provider)) {
            collect(provider, indexer, catalogue.presets);
            // The first provider that declares an extension sets the catalogue's; presets from all
            // providers are appended.
            if (catalogue.extension.empty()) catalogue.extension = indexer.extension;
        }
        provider->destroy(provider);
    }
    return true;
}

// Each test scans the whole list before the next, looser test runs, so an exact key anywhere beats
// an earlier name match: with {name "Bass", key "lead"} then {name "x", key "Bass"}, "Bass" finds
// the second.
const FoundPreset* findPreset(const std::vector<FoundPreset>& presets, const std::string& wanted) {
    const std::function<bool(const FoundPreset&)> tests[] = {
        [&](const FoundPreset& p) { return p.key == wanted; },
        [&](const FoundPreset& p) { return p.name == wanted; },
        [&](const FoundPreset& p) {
            const std::string w = foldedName(wanted);
            return foldedName(p.key) == w || foldedName(p.name) == w;
        },
    };
    for (const auto& test : tests) {
        const auto it = std::find_if(presets.begin(), presets.end(), test);
        if (it != presets.end()) return &*it;
    }
    return nullptr;
}

bool choosePreset(const PluginHost& host, const std::string& wanted, FoundPreset& choice,
                  Problem& problem) {
    // Used as a file preset: the text is both name and location, with empty key and loadKey.
    const FoundPreset asFile{wanted, "", CLAP_PRESET_DISCOVERY_LOCATION_FILE, wanted, ""};
    // A text with a '/' is a path and skips discovery, so it works even for a module without
    // preset discovery.
    if (wanted.find('/') != std::string::npos) {
        choice = asFile;
        return true;
    }
    PresetCatalogue catalogue;
    std::string error;
    // Without discovery, any text lacking a '/' fails here with exit status 1, even one naming an
    // existing file.
    if (!discoverPresets(host, catalogue, error)) {
        problem = {kExitFailure, "cannot look up preset '" + wanted + "': " + error};
        return false;
    }
    // A discovered preset wins over a file of the same name in the current folder.
    if (const FoundPreset* found = findPreset(catalogue.presets, wanted)) {
        choice = *found;
        return true;
    }
    std::error_code ec;
    const std::string suffix = "." + catalogue.extension;
    // With extension "preset", "Pad.preset" counts as a file whether or not it exists; with no
    // declared extension only the existence check below applies.
    const bool namesFile =
        !catalogue.extension.empty() && wanted.size() > suffix.size() &&
        wanted.compare(wanted.size() - suffix.size(), suffix.size(), suffix) == 0;
    // An error while checking existence counts as not existing.
    if (namesFile || fs::exists(wanted, ec)) {
        choice = asFile;
        return true;
    }
    std::vector<std::string> keys;
    for (const FoundPreset& p : catalogue.presets)
        keys.push_back(p.key);
    // Up to three nearest keys; when none is close, the message carries only the hint.
    const std::string nearest = listedAsChoice(nearestNames(wanted, keys, 3));
    problem = {kExitUsage, "unknown preset '" + wanted + "' (" +
                               (nearest.empty() ? "" : "nearest: " + nearest + "; ") +
                               "--list-presets shows them all)"};
    return false;
}

void printPresets(const std::vector<FoundPreset>& presets) {
    for (const FoundPreset& p : presets) {
        // Presets inside the module have no location and print only key and name; the key is
        // padded to 24 columns and longer keys push the name right.
        if (p.location.empty())
            std::printf("%-24s %s\n", p.key.c_str(), p.name.c_str());
        else
            std::printf("%-24s %s (%s)\n", p.key.c_str(), p.name.c_str(), p.location.c_str());
    }
}

} // namespace mirzobaltek::render
