#pragma once

// The MIDI file the editor's drag-out offers: the pattern on screen as the sequencer would play
// it now, written to a private folder (midifile.h) for the drop target to read.

#include <cstdint>
#include <string>

#include "interchange/midifile.h"
#include "params/param_table.h"
#include "pattern/steps.h"

namespace mirzobaltek {

// The export of pattern (0..63, its steps in steps) with the sequencer's settings from their
// real values: the length, the step rate, the gate, the swing and the accent threshold; tempo in
// beats per minute. The record points into steps, which must outlive it.
MidiExport dragOutExport(const PatternSteps& steps, int pattern, double tempo,
                         const RealValueOf& realOf);

// Writes the file for e and returns its path; empty when no step of the pattern sounds, or when
// there is no private folder to write into or the write fails.
std::string writeDragOutFile(const MidiExport& e);

} // namespace mirzobaltek
