/*
 * Fills a MidiExport from the pattern's packed steps and the real values of the sequencer
 * parameters, then turns that record into MIDI bytes written to the private export folder.
 */
#include "interchange/midi_dragout.h"

#include <vector>

namespace mirzobaltek {

MidiExport dragOutExport(const PatternSteps& steps, int pattern, double tempo,
                         const RealValueOf& realOf) {
    MidiExport e;
    e.steps = steps.data();
    e.stepCount = stepCountFromValue(realOf(kParamSeqSteps));
    e.stepsPerBeat = stepsPerBeat(static_cast<int>(realOf(kParamSeqRate)));
    e.gate = realOf(kParamGate);
    e.swing = realOf(kParamSwing);
    e.tempo = tempo;
    e.accentThreshold = realOf(kParamAccentThreshold);
    // The record counts patterns from 1, so pattern 0 appears as 1 in the track name and the file
    // name.
    e.patternNumber = pattern + 1;
    return e;
}

std::string writeDragOutFile(const MidiExport& e) {
    const std::vector<std::uint8_t> bytes = patternToMidiFile(e);
    if (bytes.empty()) return {};
    const std::string path = midiExportPath(e.patternNumber);
    if (path.empty()) return {};
    std::string error;
    return writeMidiFile(path, bytes, error) ? path : std::string{};
}

} // namespace mirzobaltek
