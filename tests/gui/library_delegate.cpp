#include "gui/library_delegate.h"

#include <clap/clap.h>

#include <memory>

#include "interchange/folderimport.h"
#include "params/param_table.h"
#include "presets/instrument_presets.h"
#include "presets/library.h"

namespace gui_test {

using mirzobaltek::kParamCount;

LibraryDelegate::LibraryDelegate(AfterImport afterImport) : afterImport_(afterImport) {
    // Building the list here means guiPresets has entries before any other call.
    rebuild();
}

void LibraryDelegate::rebuild() {
    list_ = mirzobaltek::buildPresetList(mirzobaltek::userPresetDir());
    setPresets(list_);
}

void LibraryDelegate::guiSetParam(std::uint32_t id, double value) {
    // The base class stores the value and logs the gesture; this override only marks the preset as
    // edited.
    FakeDelegate::guiSetParam(id, value);
    edited_ = true;
}

void LibraryDelegate::guiLoadPreset(int index) {
    // An index outside the list leaves every value and field unchanged.
    if (index < 0 || index >= static_cast<int>(list_.size())) return;
    const plugincore::GuiPreset entry = list_[static_cast<std::size_t>(index)];
    // A non-empty builtinKey marks an entry as built into the plug-in. Such entries are read from
    // the plug-in location by key; all others are read from a file by path.
    const bool builtin = !entry.builtinKey.empty();
    plugincore::PresetData preset;
    auto pattern = std::make_unique<mirzobaltek::PatternData>();
    std::string error;
    // A failed read returns before anything is reset, so the values, loads, current_ and edited_
    // all stay as they were.
    if (!mirzobaltek::readPresetLocation(
            builtin ? CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN : CLAP_PRESET_DISCOVERY_LOCATION_FILE,
            builtin ? nullptr : entry.path.c_str(), builtin ? entry.builtinKey.c_str() : nullptr,
            preset, *pattern, error))
        return;
    // Resetting first makes parameters the preset omits fall back to their defaults instead of
    // keeping the previous preset's values.
    for (std::uint32_t id = 0; id < kParamCount; ++id)
        set(id, mirzobaltek::kParams[id].defaultValue);
    for (const plugincore::PresetValue& v : preset.values)
        if (const plugincore::ParamDesc* desc = mirzobaltek::paramById(v.id))
            set(v.id, plugincore::paramClamp(*desc, v.value));
    ++rescans;
    loads.push_back(builtin ? entry.builtinKey : entry.path);
    current_ = builtin ? mirzobaltek::findPresetByKey(list_, entry.builtinKey)
                       : mirzobaltek::findPresetByPath(list_, entry.path);
    edited_ = false;
}

std::string LibraryDelegate::guiSuggestedPresetName() {
    // When no preset is current, the name falls back to the same default the base class gives.
    if (current_ >= 0 && current_ < static_cast<int>(list_.size()))
        return list_[static_cast<std::size_t>(current_)].name;
    return "My Line";
}

bool LibraryDelegate::guiSavePreset(const std::string& name, std::string& error) {
    std::vector<plugincore::PresetValue> values;
    // Each parameter is saved as value() returns it, so redirected ids save their redirected
    // values. The pattern saved is a freshly made PatternData.
    for (std::uint32_t id = 0; id < kParamCount; ++id)
        values.push_back({id, value(id)});
    const auto pattern = std::make_unique<mirzobaltek::PatternData>();
    std::string path;
    // On failure the error comes from saveUserPreset and the list is left as it was.
    if (!mirzobaltek::saveUserPreset(name, values, *pattern, path, error)) return false;
    rebuild();
    // The rebuilt list can put the new file anywhere, so its index is looked up by the path the
    // save returned.
    current_ = mirzobaltek::findPresetByPath(list_, path);
    edited_ = false;
    return true;
}

std::vector<std::string> LibraryDelegate::guiPresetPacks() {
    return mirzobaltek::presetPackFiles();
}

std::string LibraryDelegate::guiPackPathFor(const std::string& folder) {
    return mirzobaltek::packPathFor(folder);
}

bool LibraryDelegate::guiExportPack(const std::string& folder, const std::string& destination,
                                    std::string& error) {
    return mirzobaltek::exportPresetPack(list_, folder, destination, error);
}

bool LibraryDelegate::guiImportPack(const std::string& path, std::string& folder,
                                    std::string& error) {
    bool imported = false;
    if (mirzobaltek::isPatternImportSource(path)) {
        folder.clear();
        // A pattern import counts as done only if at least one file came in. The folder is cleared
        // first so the import fills it.
        imported =
            mirzobaltek::importPatternFiles(path, mirzobaltek::userPresetDir(), folder, error) > 0;
    } else {
        imported = mirzobaltek::importPresetPack(path, folder, error);
    }
    if (!imported) return false;
    // The current entry is copied before the rebuild because indices can shift. With no current
    // preset an empty entry stands in.
    const plugincore::GuiPreset before =
        current_ >= 0 ? list_[static_cast<std::size_t>(current_)] : plugincore::GuiPreset{};
    rebuild();
    // In any other mode current_ keeps its old index into the rebuilt list.
    if (afterImport_ == AfterImport::SamePreset && current_ >= 0)
        current_ = before.builtinKey.empty()
                       ? mirzobaltek::findPresetByPath(list_, before.path)
                       : mirzobaltek::findPresetByKey(list_, before.builtinKey);
    return true;
}

} // namespace gui_test
