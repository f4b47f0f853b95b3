#pragma once

// The preset library as one instance sees it: the built-in presets followed by the user's preset
// files, and the file work behind loading, saving, importing and exporting. Nothing here keeps
// state; the instance owns the list and decides when to rebuild it.
//
// Every file read here is untrusted: oversized files are refused, unreadable or malformed ones
// are skipped or reported, and every file written lands inside the user preset folder (or at the
// destination the user chose for an export), whatever the names in a pack or a save say.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pattern/pattern.h"
#include "presets/core/gui_preset.h"
#include "presets/core/pack.h"
#include "presets/core/preset_text.h"

namespace mirzobaltek {

// The browser folder of the built-in presets.
inline constexpr char kFactoryFolder[] = "Factory Presets";

inline constexpr char kNoUserDirMessage[] =
    "No user preset directory: neither XDG_CONFIG_HOME nor HOME is set.";

// The built-ins in table order, then the preset files directly in userDir and in its immediate
// sub-folders, sorted by folder and name as byte strings (top-level files first). Files that do
// not parse are left out. An empty or unreadable userDir gives the built-ins alone.
std::vector<plugincore::GuiPreset> buildPresetList(const std::string& userDir);

// Index of the first entry with this (non-empty) path or built-in key; -1 when none.
int findPresetByPath(const std::vector<plugincore::GuiPreset>& list, std::string_view path);
int findPresetByKey(const std::vector<plugincore::GuiPreset>& list, std::string_view key);

// Where a preset lives, numbered as hosts name the kinds in preset-load and preset discovery.
inline constexpr std::uint32_t kPresetLocationFile = 0;   // a file at a path
inline constexpr std::uint32_t kPresetLocationPlugin = 1; // built into the plug-in, by its key

// Reads the preset a host or the browser asks for: kPresetLocationFile (a file at location) or
// kPresetLocationPlugin (the built-in named by loadKey). pattern must be a fresh record; it carries
// steps or chain settings only when the text has a pattern section. False with a one-line error
// otherwise.
bool readPresetLocation(uint32_t kind, const char* location, const char* loadKey,
                        plugincore::PresetData& preset, PatternData& pattern, std::string& error);

// What the user typed into the save field, split at its last '/' or '\'.
struct SaveTarget {
    std::string folder; // separators inside it replaced by '_', blanks trimmed; may be empty
    std::string name;   // blanks trimmed when a folder was given
};
SaveTarget splitSaveInput(std::string_view input);

// Writes values (plain values by id) and the bank in pattern as the user preset named by input.
// path receives the file written. An existing file of the same stem is replaced.
bool saveUserPreset(std::string_view input, const std::vector<plugincore::PresetValue>& values,
                    const PatternData& pattern, std::string& path, std::string& error);

// A folder name under userDir for an import called name (a pack, or a folder of pattern files)
// that does not exist yet, so an import never merges into an existing folder: the stem of name
// (fallback when it has none), then stem_2 .. stem_98, else stem_99. The stem is shortened so
// that each of these is a file stem itself.
std::string chooseImportFolder(const std::string& userDir, std::string_view name,
                               std::string_view fallback = "pack");

// Reads the pack file at path and writes each of its presets into a fresh folder of the user
// preset folder. True when at least one preset was written; folder then names the new folder,
// and error may still describe an entry that failed.
bool importPresetPack(const std::string& path, std::string& folder, std::string& error);

// Writes the presets of one folder of list as a pack file at destination: built-ins by their
// text, user presets by their file's bytes. Entries whose file cannot be read, or is empty, are
// left out.
bool exportPresetPack(const std::vector<plugincore::GuiPreset>& list, const std::string& folder,
                      const std::string& destination, std::string& error);

// Full paths of the pack files in the user's pack folder, sorted; empty without one.
std::vector<std::string> presetPackFiles();

// Where an export of folder goes by default: the pack folder and the folder's stem ("presets"
// for the top level or a name without usable characters). "" without a pack folder.
std::string packPathFor(std::string_view folder);

} // namespace mirzobaltek
