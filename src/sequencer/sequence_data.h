#pragma once

// The instrument's own sequence data: the pattern bank, every pattern's chain settings and the
// Live-mode key map. The state and the presets carry it; the sequencer plays from it; the editor
// edits it.
//
// Threads: the audio thread (step starts, learning a key, the chain settings behind a host's
// chain_mode and chain_repeat values), the editor's thread and the host's main thread (state and
// preset loads) all read and write it, one whole word at a time: a step as one 16-bit word, a
// chain setting as one 32-bit word, a map entry as one byte. These are relaxed atomic accesses:
// nothing else is published with them. A pattern rewritten while it plays may therefore sound
// mixed for part of one pass; the next pass is consistent.

#include <array>
#include <atomic>
#include <cstdint>

#include "params/param_choices.h"
#include "pattern/steps.h"
#include "sequencer/sequencer.h"

namespace mirzobaltek {

// Live-mode map bytes besides a pattern index 0..63.
inline constexpr std::uint8_t kMapNextPattern = 253;
inline constexpr std::uint8_t kMapPreviousPattern = 254;
inline constexpr std::uint8_t kMapUnmapped = 255;
// The same two targets as the editor names them (the map bytes read as signed bytes).
inline constexpr int kMapTargetPrevious = -2;
inline constexpr int kMapTargetNext = -3;
inline constexpr int kMidiKeyCount = 128;

// A pattern 0..63, kMapTargetPrevious or kMapTargetNext.
bool mapTargetValid(int target);
// A byte a map may hold: a pattern index or one of the three special values.
bool mapByteValid(std::uint8_t byte);

class SequenceData {
public:
    // The default bank (pattern 1 the default pattern, the rest empty), every chain at Stay with
    // one repeat, no key mapped.
    SequenceData();
    SequenceData(const SequenceData&) = delete;
    SequenceData& operator=(const SequenceData&) = delete;

    // Steps by pattern-major index 0..kBankSize-1, packed.
    std::uint16_t stepAt(int index) const;
    void setStepAt(int index, std::uint16_t packed);
    PatternSteps pattern(int p) const;
    void setPattern(int p, const PatternSteps& steps);

    const ChainColumn& chainModes() const { return chainMode_; }
    const ChainColumn& chainRepeats() const { return chainRepeat_; }
    ChainMode chainMode(int p) const;
    std::int32_t chainRepeat(int p) const;
    // Stores one pattern's settings, repaired: an unknown mode is Stay, the repeat count is
    // clamped to kMinChainRepeat..kMaxChainRepeat.
    void setChainMode(int p, std::int32_t mode);
    void setChainRepeat(int p, std::int32_t repeat);
    // Every pattern takes the chain_mode and chain_repeat parameters' real values, the one
    // setting those parameters had before each pattern kept its own.
    void setChainsFromLegacy(double modeReal, double repeatReal);

    std::uint8_t mapByte(int key) const;
    void setMapByte(int key, std::uint8_t byte);
    // The lowest key mapped to target, or -1.
    int mappedNote(int target) const;
    // -1 clears every key; any other target unmaps the keys mapped to it.
    void clearMap(int target);

private:
    // atomic_ref needs a non-const object even to load.
    mutable PatternBank bank_{};
    ChainColumn chainMode_;
    ChainColumn chainRepeat_;
    std::array<std::atomic<std::uint8_t>, kMidiKeyCount> noteMap_;
};

} // namespace mirzobaltek
