#include "plugin/plugin.h"

namespace mirzobaltek {

// The preset list as the editor sees it. Until the preset library lands the list stays empty,
// nothing can be loaded and saving reports that it is unavailable.

const std::vector<plugincore::GuiPreset>& MirzoBaltekPlugin::guiPresets() {
    return presets;
}

int MirzoBaltekPlugin::guiCurrentPreset() {
    return currentPreset;
}

bool MirzoBaltekPlugin::guiPresetEdited() {
    return presetEdited.load();
}

void MirzoBaltekPlugin::guiLoadPreset(int index) {
    (void)index;
}

std::string MirzoBaltekPlugin::guiSuggestedPresetName() {
    if (currentPreset >= 0 && currentPreset < static_cast<int>(presets.size()))
        return presets[currentPreset].name;
    return "My Line";
}

bool MirzoBaltekPlugin::guiSavePreset(const std::string& name, std::string& error) {
    (void)name;
    error = "saving presets is not available in this build";
    return false;
}

} // namespace mirzobaltek
