#pragma once

// The editor's way to the instance's parameters and window-level requests: GuiDelegate
// (parameters, meters, presets and packs) and WindowHost (the advanced view, resize requests).
// The bank and the sequencer are the PatternBridge's; the per-pattern chain settings, which the
// editor shows among the parameters, are read and set through it. It holds no sound state of its
// own; the editor never reaches the engine.
//
// Threads: every operation runs on the editor's thread (the host's main thread, or the editor's
// own clock thread). They store whole words, hand parameter values to the audio thread through
// the parameter store's queue, or take the preset controller's lock; none waits for the audio
// thread. The state reads and writes the advanced-view flag from the host's main thread.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "gui/core/window/gui_delegate.h"
#include "gui/core/window/window_host.h"
#include "params/param_store.h"
#include "plugin/editor/editor_edits.h"
#include "plugin/editor/editor_feed.h"
#include "plugin/editor/pattern_bridge.h"
#include "plugin/host_services.h"
#include "plugin/preset_controller.h"
#include "sequencer/sequencer_player.h"

namespace mirzobaltek {

class EditorBridge final : public plugincore::GuiDelegate, public plugincore::WindowHost {
public:
    EditorBridge(ParamStore& params, PatternBridge& patterns, SequencerPlayer& player,
                 PresetController& presets, EditorFeed& feed, const HostServices& host);
    EditorBridge(const EditorBridge&) = delete;
    EditorBridge& operator=(const EditorBridge&) = delete;

    // GuiDelegate.
    double guiParamValue(std::uint32_t id) override;
    void guiBeginEdit(std::uint32_t id) override;
    void guiSetParam(std::uint32_t id, double value) override;
    void guiEndEdit(std::uint32_t id) override;
    void guiOutputPeaks(float& left, float& right) override;
    std::uint32_t guiVoiceCount() override;
    std::uint32_t guiVoiceLimit() override;
    std::uint32_t guiEventCounter() override;
    std::vector<plugincore::GuiPreset> guiPresets() override;
    int guiCurrentPreset() override;
    bool guiPresetEdited() override;
    void guiLoadPreset(int index) override;
    std::string guiSuggestedPresetName() override;
    bool guiSavePreset(const std::string& name, std::string& error) override;
    bool guiPresetFoldersSupported() override;
    std::vector<std::string> guiPresetPacks() override;
    std::string guiPackPathFor(const std::string& folder) override;
    bool guiExportPack(const std::string& folder, const std::string& destination,
                       std::string& error) override;
    bool guiImportPack(const std::string& path, std::string& folder, std::string& error) override;
    void guiVersionClicked() override;
    void guiKeyboardTaken() override;

    // WindowHost.
    void windowRequestResize(unsigned width, unsigned height) override;
    bool windowAdvancedOpen() override;
    void windowSetAdvancedOpen(bool open) override;

private:
    ParamStore& params_;
    PatternBridge& patterns_;
    SequencerPlayer& player_;
    PresetController& presets_;
    EditorFeed& feed_;
    const HostServices& host_;
    EditorEdits edits_;

    // The editor and a state load write it, the state and the editor read it.
    std::atomic<bool> advancedOpen_{false};
};

} // namespace mirzobaltek
