/*
 * Binds the shared preset code to this instrument by building one PresetContext from the product
 * name, preset extension and parameter table, and passing it to every format, parse and folder
 * call. The pattern-carrying forms run the plain sound format or parse first and then append or
 * scan the pattern section of the same text. A text that fails the sound parse therefore never
 * touches the pattern record.
 */
#include "presets/instrument_presets.h"

#include "params/param_table.h"
#include "presets/core/locations.h"

namespace mirzobaltek {

// A function-local static, so it is built once on first call and every wrapper here passes this
// same object.
const plugincore::PresetContext& presetContext() {
    static const plugincore::PresetContext context{kProductName, kPresetExtension, paramTable(),
                                                   kParamCount};
    return context;
}

std::string formatPreset(const plugincore::PresetData& data) {
    return plugincore::formatPreset(presetContext(), data);
}

bool parsePreset(const char* text, std::size_t length, plugincore::PresetData& data,
                 std::string& error) {
    return plugincore::parsePreset(presetContext(), text, length, data, error);
}

bool parsePresetFile(const std::string& path, plugincore::PresetData& data, std::string& error) {
    return plugincore::parsePresetFile(presetContext(), path, data, error);
}

std::string formatPreset(const plugincore::PresetData& preset, const PatternData* pattern) {
    std::string text = plugincore::formatPreset(presetContext(), preset);
    // The pattern section goes after the sound text, and parsePreset below hands that whole text
    // to the plain parser before scanning it for pattern lines.
    if (pattern != nullptr) text += formatPattern(*pattern);
    return text;
}

bool parsePreset(const char* text, std::size_t length, plugincore::PresetData& preset,
                 PatternData* pattern, std::string& error) {
    if (!plugincore::parsePreset(presetContext(), text, length, preset, error)) return false;
    // Scanned only after the sound parse succeeded; a null text is skipped so scanPatternLines is
    // never given a null pointer.
    if (pattern != nullptr && text != nullptr) scanPatternLines(text, length, *pattern);
    return true;
}

bool parsePresetFile(const std::string& path, plugincore::PresetData& preset, PatternData* pattern,
                     std::string& error) {
    if (pattern == nullptr) return parsePresetFile(path, preset, error);
    std::string bytes;
    // Reads at most kMaxPresetFileBytes; on failure error keeps whatever the read call put there.
    if (!plugincore::readPresetFileText(path, plugincore::kMaxPresetFileBytes, false, bytes, error))
        return false;
    std::string parseError;
    if (!parsePreset(bytes.data(), bytes.size(), preset, pattern, parseError)) {
        // Parse errors are prefixed with the path, giving "path: reason".
        error = path + ": " + parseError;
        return false;
    }
    return true;
}

std::string factoryPresetDir() {
    return plugincore::factoryPresetDir(presetContext());
}

std::string userPresetDir() {
    return plugincore::userPresetDir(presetContext());
}

std::string userPresetPath(std::string_view name) {
    return plugincore::userPresetPath(presetContext(), name);
}

} // namespace mirzobaltek
