#pragma once

// Writing a pattern as a format-0 Standard MIDI File, for dragging it out of the editor.
//
// The file reproduces what the sequencer plays: one note per step, the gate length, swing,
// slides as overlapping notes, accents as velocity, vibrato as mod-wheel messages and the tempo.

#include <cstdint>
#include <string>
#include <vector>

#include "interchange/midi_resolution.h"

namespace mirzobaltek {

struct MidiExport {
    // Packed steps; at least stepCount (after clamping) of them must be readable.
    const std::uint16_t* steps = nullptr;
    std::int32_t stepCount = 16; // clamped to 1..128
    double stepsPerBeat = 4.0;   // steps per quarter note
    double gate = 0.5;           // note length as a fraction of the step, clamped to 0.05..1
    double swing = 50.0;         // percent, 50 = straight
    double tempo = 120.0;        // beats per minute
    double accentThreshold = 100;
    std::int32_t patternNumber = 1; // 1..64, for the track name and the file name
};

// Appends a MIDI variable-length quantity: 7-bit groups, most significant first, bit 7 set on
// every byte but the last.
void pushVar(std::vector<std::uint8_t>& out, std::uint64_t value);

// The whole file, or nothing when there are no steps or none of them sounds.
std::vector<std::uint8_t> patternToMidiFile(const MidiExport& exportData);

// The folder the export directory goes into: XDG_RUNTIME_DIR, else TMPDIR, else /tmp (unset and
// empty values are skipped). Either argument may be null.
std::string midiExportBase(const char* xdgRuntimeDir, const char* tmpDir);

// Where to write the file for a pattern: a "mirzobaltek" folder inside midiExportBase of the
// environment. The folder is created private; if it already exists it is used only when it is a
// real directory (not a link) owned by us with mode 0700, because under a shared /tmp another
// user could have made it first. Empty when no such folder is available.
std::string midiExportPath(std::int32_t patternNumber);

// Writes data to path without following a link or touching a file already at path: the bytes
// go to a new file beside it, which then replaces whatever was at path. On failure returns false
// with one line in error.
bool writeMidiFile(const std::string& path, const std::vector<std::uint8_t>& data,
                   std::string& error);

} // namespace mirzobaltek
