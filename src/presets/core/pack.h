#pragma once

// Preset packs: a folder of presets carried in one text file. A short header names the pack;
// each preset follows on a separator line with its name. Entry texts are carried as they are and
// never parsed here.

#include <string>
#include <string_view>
#include <vector>

#include "presets/core/preset_text.h"

namespace plugincore {

struct PresetPackEntry {
    std::string name; // as written on its separator line
    std::string text; // the preset's complete text

    bool operator==(const PresetPackEntry&) const = default;
};

// The pack name and entry names are flattened to one line each, so that no name can forge a
// header field or a separator.
std::string formatPresetPack(const PresetContext& ctx, std::string_view packName,
                             const std::vector<PresetPackEntry>& entries);

// ctx is not used; it keeps the signature in line with the other pack functions.
bool parsePresetPack(const PresetContext& ctx, std::string_view text, std::string& packName,
                     std::vector<PresetPackEntry>& entries, std::string& error);

// Files above kMaxPresetPackFileBytes are refused with a read error.
bool parsePresetPackFile(const PresetContext& ctx, const std::string& path, std::string& packName,
                         std::vector<PresetPackEntry>& entries, std::string& error);

} // namespace plugincore
