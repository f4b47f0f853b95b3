#pragma once

// The editor's way to the bank and the sequencer (PatternAccess) over the instance's parts: the
// steps, the pattern on screen and its chain settings, playback as the sequencer reports it, the
// generator, the key map and the drag-out file. It reads the parameters as the editor is shown
// them, so it sees the edits the editor has just made.
//
// Threads: every operation runs on the editor's thread (the host's main thread, or the editor's
// own clock thread). The bank, the chain settings and the map are shared with the audio thread
// word by word; parameter changes travel as gestures through the edit queue. None waits for the
// audio thread.

#include <array>
#include <cstdint>
#include <string>

#include "gui/core/sequencer/pattern_access.h"
#include "params/param_store.h"
#include "plugin/editor/editor_edits.h"
#include "plugin/host_services.h"
#include "plugin/preset_controller.h"
#include "sequencer/sequence_data.h"
#include "sequencer/sequencer_player.h"

namespace mirzobaltek {

class PatternBridge final : public plugincore::PatternAccess {
public:
    PatternBridge(ParamStore& params, SequenceData& data, SequencerPlayer& player,
                  PresetController& presets, const HostServices& host);
    PatternBridge(const PatternBridge&) = delete;
    PatternBridge& operator=(const PatternBridge&) = delete;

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

    // The pattern on screen's own setting for a per-pattern parameter (isPerPatternParam), as
    // its plain value; setting one (value already clamped) marks the preset edited and reaches
    // no host.
    double shownPatternSetting(std::uint32_t id);
    void setShownPatternSetting(std::uint32_t id, double value);

private:
    PlayMode shownMode() const;
    RealValueOf shownReals() const;

    ParamStore& params_;
    SequenceData& data_;
    SequencerPlayer& player_;
    PresetController& presets_;
    EditorEdits edits_;

    std::array<TransposeMemory, kPatternCount> transposeMemory_{};
    std::uint32_t genCounter_ = 0; // "new pattern" presses
};

} // namespace mirzobaltek
