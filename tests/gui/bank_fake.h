#pragma once

// A plug-in's pattern bank and sequencer as the editor reaches them, for the editor's tests and
// benchmarks: the instrument's own bank code (the default bank, the generator, the lossless
// transposition, the MIDI file export) over the fake delegate's parameter values, with what the
// audio thread would do (play a step, learn a key in Live mode) done by the test.

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "gui/core/sequencer/pattern_access.h"
#include "gui/gui_fakes.h"
#include "pattern/generator.h"
#include "pattern/steps.h"

namespace gui_test {

class BankPatterns final : public plugincore::PatternAccess {
public:
    // The chain mode and repeat count are stored per pattern here and reach the delegate as the
    // values of the pattern on screen, as the plug-in keeps them.
    explicit BankPatterns(FakeDelegate& delegate);
    ~BankPatterns() override;
    BankPatterns(const BankPatterns&) = delete;
    BankPatterns& operator=(const BankPatterns&) = delete;

    plugincore::Step seqStep(int pattern, int step) override;
    void seqSetStep(int pattern, int step, const plugincore::Step& s) override;
    int seqLength() override;
    int seqPlayhead() override { return playhead.load(); }
    bool seqEnabled() override;
    int seqPattern() override;
    int seqPlayingPattern() override { return playing.load(); }
    int seqShownPattern() override;
    int seqPendingPattern() override;
    bool seqPatternEmpty(int pattern) override;
    std::uint32_t seqSeed() override;
    std::uint32_t seqSeedMax() override { return mirzobaltek::kGeneratorSeedMax; }
    void seqSetSeed(std::uint32_t seed) override;
    void seqGenerate() override;
    void seqGenerateNew() override;
    bool seqLive() override;
    int seqLearnTarget() override { return learnTarget.load(); }
    void seqSetLearnTarget(int target) override;
    int seqMappedNote(int target) override;
    void seqClearMap(int target) override;
    void seqStepPattern(int delta) override;
    void seqTranspose(int pattern, int semitones) override;
    int seqPatternOctave() override;
    void seqSetPatternOctave(int octave) override;
    std::string seqExportMidi() override;

    // The audio thread's side. play: pattern's step starts (the chain began on anchor, the
    // selected pattern when -1 is given); stop: the sequencer stops.
    void play(int pattern, int step, int startedOn = -1);
    void stop();
    // A key played in Live mode: it takes the learn target, if one waits. True when it did.
    bool learn(int key);

    mirzobaltek::PatternBank bank() const { return bank_; }
    mirzobaltek::PatternSteps pattern(int p) const;
    void setPattern(int p, const mirzobaltek::PatternSteps& steps);
    double& chainMode(int p) { return chainMode_[static_cast<std::size_t>(p)]; }
    double& chainRepeat(int p) { return chainRepeat_[static_cast<std::size_t>(p)]; }
    // The path of the last export, empty before any.
    std::string lastExport() const { return lastExport_; }

    std::atomic<int> playhead{-1};
    std::atomic<int> playing{-1};
    std::atomic<int> anchor{-1};
    std::atomic<int> learnTarget{-1};

private:
    double value(std::uint32_t id);
    void gesture(std::uint32_t id, double value);

    FakeDelegate& delegate_;
    mirzobaltek::PatternBank bank_{};
    std::array<mirzobaltek::TransposeMemory, mirzobaltek::kPatternCount> memory_{};
    std::array<double, mirzobaltek::kPatternCount> chainMode_{};
    std::array<double, mirzobaltek::kPatternCount> chainRepeat_{};
    std::array<std::uint8_t, 128> noteMap_{};
    std::uint32_t generated_ = 0;
    std::string lastExport_;
};

} // namespace gui_test
