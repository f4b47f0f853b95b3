#pragma once

// A stand-in plug-in whose presets are the real preset library's: the 30 built-ins and the user's
// files under the configuration directory of the environment, listed, loaded, saved, imported
// (packs, pattern files and folders) and exported by the library's own code, as the plug-in does
// it. A load sets the parameters and counts as one params rescan asked of the host.

#include <string>
#include <vector>

#include "gui/gui_fakes.h"

namespace gui_test {

class LibraryDelegate final : public FakeDelegate {
public:
    // Which entry is current after an import rebuilt the list: the same preset wherever it
    // moved (as the plug-in does it), or whatever now sits at the index it had (a plug-in that
    // keeps the index; the editor copes with that too).
    enum class AfterImport { SamePreset, SameIndex };

    explicit LibraryDelegate(AfterImport afterImport = AfterImport::SamePreset);

    void guiSetParam(std::uint32_t id, double value) override;
    int guiCurrentPreset() override { return current_; }
    bool guiPresetEdited() override { return edited_; }
    void guiLoadPreset(int index) override;
    std::string guiSuggestedPresetName() override;
    bool guiSavePreset(const std::string& name, std::string& error) override;
    bool guiPresetFoldersSupported() override { return true; }
    std::vector<std::string> guiPresetPacks() override;
    std::string guiPackPathFor(const std::string& folder) override;
    bool guiExportPack(const std::string& folder, const std::string& destination,
                       std::string& error) override;
    bool guiImportPack(const std::string& path, std::string& folder, std::string& error) override;

    // The list as the plug-in holds it.
    const std::vector<plugincore::GuiPreset>& list() const { return list_; }
    // Every load, in order: the built-in key or the file path.
    std::vector<std::string> loads;
    // Params rescans the loads asked of the host.
    int rescans = 0;

private:
    void rebuild();

    AfterImport afterImport_;
    std::vector<plugincore::GuiPreset> list_;
    int current_ = -1;
    bool edited_ = false;
};

} // namespace gui_test
