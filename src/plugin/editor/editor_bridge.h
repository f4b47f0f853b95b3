#pragma once

// The editor's one way into the instance: GuiDelegate (parameters, meters, presets), PatternAccess
// (the bank and the sequencer) and WindowHost (window-level requests), over the instance's parts.
// It holds no sound state of its own; the editor never reaches the engine.
//
// Threads: every operation runs on the editor's thread (the host's main thread, or the editor's
// own clock thread). They store whole words, hand parameter values to the audio thread through
// the parameter store's queue, or take the preset controller's lock; none waits for the audio
// thread. The state reads and writes the advanced-view flag from the host's main thread.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "gui/core/sequencer/pattern_access.h"
#include "gui/core/window/gui_delegate.h"
#include "gui/core/window/window_host.h"
#include "params/param_store.h"
#include "plugin/editor/editor_feed.h"
#include "plugin/host_services.h"
#include "plugin/preset_controller.h"
#include "sequencer/sequence_data.h"
#include "sequencer/sequencer_player.h"

namespace mirzobaltek {

class EditorBridge final : public plugincore::GuiDelegate,
                           public plugincore::PatternAccess,
                           public plugincore::WindowHost {
public:
    EditorBridge(ParamStore& params, SequenceData& data, SequencerPlayer& player,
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

    // PatternAccess.
    Step seqStep(int pattern, int step) override;
    void seqSetStep(int pattern, int step, const Step& s) override;
    int seqLength() override;
    int seqPlayhead() override;
    bool seqEnabled() override;
    int seqPattern() override;
    int seqPlayingPattern() override;
    int seqShownPattern() override;
    int seqPendingPattern() override;
    bool seqPatternEmpty(int pattern) override;
    std::uint32_t seqSeed() override;
    std::uint32_t seqSeedMax() override;
    void seqSetSeed(std::uint32_t seed) override;
    void seqGenerate() override;
    void seqGenerateNew() override;
    bool seqLive() override;
    int seqLearnTarget() override;
    void seqSetLearnTarget(int target) override;
    int seqMappedNote(int target) override;
    void seqClearMap(int target) override;
    void seqStepPattern(int delta) override;
    void seqTranspose(int pattern, int semitones) override;
    int seqPatternOctave() override;
    void seqSetPatternOctave(int octave) override;
    std::string seqExportMidi() override;

    // WindowHost.
    void windowRequestResize(unsigned width, unsigned height) override;
    bool windowAdvancedOpen() override;
    void windowSetAdvancedOpen(bool open) override;

private:
    void pushEdit(std::uint32_t id, double value, EditKind kind);
    // A change the host must record: handed over at once, then reported as one whole gesture.
    void setParamGesture(std::uint32_t id, double value);
    PlayMode shownMode() const;

    ParamStore& params_;
    SequenceData& data_;
    SequencerPlayer& player_;
    PresetController& presets_;
    EditorFeed& feed_;
    const HostServices& host_;

    std::array<TransposeMemory, kPatternCount> transposeMemory_{};
    std::uint32_t genCounter_ = 0; // "new pattern" presses
    // The editor and a state load write it, the state and the editor read it.
    std::atomic<bool> advancedOpen_{false};
};

} // namespace mirzobaltek
