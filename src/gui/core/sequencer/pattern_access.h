#pragma once

// How an editor's sequencer and bank views reach the plug-in's pattern bank and sequencer.
//
// Patterns count from 0 and steps 0..127 here. The data behind these operations is shared with the
// audio thread without locks: every datum is read and written whole (a step as one 16-bit word,
// a chain setting or position as one 32-bit word, a map entry as one byte), and anything that
// must reach the host goes through the plug-in's ordered edit queue.

#include <cstdint>
#include <string>

#include "pattern/core/step.h"

namespace plugincore {

// Operations are listed in the order of their virtual slots.
class PatternAccess {
public:
    virtual ~PatternAccess() = default;

    // Reading and editing steps; out-of-range indexes read as a rest and edit nothing.
    virtual Step seqStep(int pattern, int step) = 0;
    virtual void seqSetStep(int pattern, int step, const Step& s) = 0;
    virtual int seqLength() = 0;

    // Playback; -1 while the sequencer is stopped.
    virtual int seqPlayhead() = 0;
    virtual bool seqEnabled() = 0;
    virtual int seqPattern() = 0;
    virtual int seqPlayingPattern() = 0;
    virtual int seqShownPattern() = 0;
    virtual int seqPendingPattern() = 0;
    virtual bool seqPatternEmpty(int pattern) = 0;

    // The generator.
    virtual std::uint32_t seqSeed() = 0;
    virtual std::uint32_t seqSeedMax() = 0;
    virtual void seqSetSeed(std::uint32_t seed) = 0;
    virtual void seqGenerate() = 0;
    virtual void seqGenerateNew() = 0;

    // Live mode's key-to-pattern map. Targets: a pattern index, -2 previous, -3 next.
    virtual bool seqLive() = 0;
    virtual int seqLearnTarget() = 0;
    virtual void seqSetLearnTarget(int target) = 0;
    virtual int seqMappedNote(int target) = 0;
    virtual void seqClearMap(int target) = 0;

    // Pattern-wide edits.
    virtual void seqStepPattern(int delta) = 0;
    virtual void seqTranspose(int pattern, int semitones) = 0;
    virtual int seqPatternOctave() = 0;
    virtual void seqSetPatternOctave(int octave) = 0;
    // Writes the pattern on screen as a MIDI file; its path, or empty on failure.
    virtual std::string seqExportMidi() = 0;
};

} // namespace plugincore
