/*
 * Builds the bundle's built-in presets by loading each one into a single live instance through the
 * CLAP preset-load extension and reading the result back. For every preset, the params extension
 * supplies the control port values and the state extension supplies a blob, which is cut to the
 * sound alone or to the sound plus the bank. All presets go through the same instance, one after
 * another.
 */
#include "lv2/lv2_presets.h"

#include <cstring>

#include "lv2/blob_stream.h"
#include "lv2/clap_guest.h"
#include "lv2/port_layout.h"
#include "pattern/pattern.h"
#include "plugin/state_blob.h"
#include "presets/builtin_presets.h"
#include "presets/instrument_presets.h"

namespace mirzobaltek {

namespace {

// The blob starts with its header and one entry per parameter, and the bank's steps follow; a
// preset's bytes end at one of these two lengths.
constexpr std::size_t kSoundBytes = kStateHeaderBytes + kParamCount * kStateEntryBytes;
constexpr std::size_t kSoundAndBankBytes = kSoundBytes + kBankSize * kStateStepBytes;

} // namespace

bool lv2BuiltinPresets(const clap_plugin_entry_t& entry, std::vector<Lv2Preset>& presets,
                       std::string& error) {
    const Lv2Log log;
    ClapGuest guest(log);
    if (!guest.create(entry, "")) {
        error = "the instrument could not be created";
        return false;
    }
    const clap_plugin_t* plugin = guest.plugin();
    const auto* presetLoad = static_cast<const clap_plugin_preset_load_t*>(
        plugin->get_extension(plugin, CLAP_EXT_PRESET_LOAD));
    if (presetLoad == nullptr) {
        error = "the instrument offers no preset loading";
        return false;
    }
    presets.clear();
    for (const plugincore::BuiltinPreset& builtin : kBuiltinPresets) {
        plugincore::PresetData text;
        PatternData pattern;
        std::string parseError;
        // The text is parsed only for its name, its description and whether it has steps; the
        // instance loads the preset itself, by key.
        if (!parsePreset(builtin.text, std::strlen(builtin.text), text, &pattern, parseError) ||
            !presetLoad->from_location(plugin, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr,
                                       builtin.key)) {
            error = std::string("the built-in preset '") + builtin.key + "' does not load";
            return false;
        }
        Lv2Preset p;
        p.key = builtin.key;
        p.name = text.name.empty() ? builtin.key : text.name;
        p.description = text.description;
        // If get_value fails, plain keeps the parameter's default.
        for (std::uint32_t id = 0; id < kParamCount; ++id) {
            double plain = kParams[id].defaultValue;
            guest.params()->get_value(plugin, id, &plain);
            p.portValues[id] = portValue(kParams[id], plain);
        }
        std::vector<std::uint8_t> bytes;
        BlobWriter blob{bytes};
        // A blob shorter than the sound-and-bank length could not be cut at either length, so it
        // counts as a failed save.
        if (!guest.state()->save(plugin, &blob.stream) || bytes.size() < kSoundAndBankBytes) {
            error = std::string("the state of the built-in preset '") + builtin.key +
                    "' could not be saved";
            return false;
        }
        // The bank is kept only for a preset with steps, so restoring one without them leaves the
        // current bank alone.
        bytes.resize(pattern.hasSteps ? kSoundAndBankBytes : kSoundBytes);
        p.state = std::move(bytes);
        presets.push_back(std::move(p));
    }
    return true;
}

} // namespace mirzobaltek
