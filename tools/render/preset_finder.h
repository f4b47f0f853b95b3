#pragma once

// Finds presets the way a host's preset browser does: through the module's preset-discovery
// factory, without creating the plug-in. The provider declares its locations (the built-ins
// inside the module, folders of preset files); each preset found carries what the plug-in's
// preset-load extension needs to load it.

#include <cstdint>
#include <string>
#include <vector>

#include "plugin_host.h"
#include "problem.h"

namespace mirzobaltek::render {

struct FoundPreset {
    std::string name;
    std::string key;      // the load key of a preset inside the module, a file's name stem
    uint32_t kind = 0;    // CLAP_PRESET_DISCOVERY_LOCATION_FILE or _PLUGIN
    std::string location; // the file's path; empty for a preset inside the module
    std::string loadKey;  // empty for a file
};

struct PresetCatalogue {
    std::string extension; // of preset files, without the dot
    std::vector<FoundPreset> presets;
};

// Every preset the module's providers report, in the order they report them. False with one
// line in error when the module offers no preset discovery.
bool discoverPresets(const PluginHost& host, PresetCatalogue& catalogue, std::string& error);

// The preset a --preset text names: a key exactly, else a name exactly, else a key or name with
// case, blanks and hyphens disregarded. Null when none matches.
const FoundPreset* findPreset(const std::vector<FoundPreset>& presets, const std::string& wanted);

// What --preset asks for: a path (with a '/', the preset file extension, or naming a file that
// exists and no preset) is loaded as a file; anything else must name a discovered preset, or
// the problem names the nearest ones (exit status 2).
bool choosePreset(const PluginHost& host, const std::string& wanted, FoundPreset& choice,
                  Problem& problem);

// One line per preset for --list-presets: its key, its name and, for a file, its path.
void printPresets(const std::vector<FoundPreset>& presets);

} // namespace mirzobaltek::render
