#pragma once

// The instrument's side of the preset code: its one PresetContext and the preset functions bound
// to it, including the forms that carry the pattern bank along with the sound.

#include <cstddef>
#include <string>
#include <string_view>

#include "pattern/pattern.h"
#include "presets/core/preset_text.h"

namespace mirzobaltek {

inline constexpr char kProductName[] = "MirzoBaltek";
// Preset files end in "." + kPresetExtension; packs in "." + kPresetExtension + "pack".
inline constexpr char kPresetExtension[] = "mirzobaltek";

// Built on first use under the language's one-time initialisation; any thread may be first.
const plugincore::PresetContext& presetContext();

std::string formatPreset(const plugincore::PresetData& data);
bool parsePreset(const char* text, std::size_t length, plugincore::PresetData& data,
                 std::string& error);
bool parsePresetFile(const std::string& path, plugincore::PresetData& data, std::string& error);

// The preset text followed by the pattern section when pattern is given.
std::string formatPreset(const plugincore::PresetData& preset, const PatternData* pattern);

// The plain parse; when it succeeds and pattern is given, the pattern lines of the same text
// are read into it as well.
bool parsePreset(const char* text, std::size_t length, plugincore::PresetData& preset,
                 PatternData* pattern, std::string& error);

// Without a pattern exactly the plain file parse. With one, the file's own name is not used as
// a fallback preset name and an unopenable file is reported without the system's reason.
bool parsePresetFile(const std::string& path, plugincore::PresetData& preset, PatternData* pattern,
                     std::string& error);

std::string factoryPresetDir();
std::string userPresetDir();
std::string userPresetPath(std::string_view name);

} // namespace mirzobaltek
