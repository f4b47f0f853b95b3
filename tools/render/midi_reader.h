#pragma once

// Reads the notes of a Standard MIDI File (format 0 or 1, every track and channel) for --midi,
// with the file's first tempo. Times are in beats (quarter notes) from the file's start.

#include <cstdint>
#include <string>
#include <vector>

#include "plan.h"

namespace mirzobaltek::render {

struct MidiFileNotes {
    std::vector<NoteSpec> notes; // by start, then key
    double tempo = 0.0;          // BPM of the earliest tempo event; 0 when the file has none
};

// Parses the bytes of a file. False with one line in error for something that is not a format-0
// or format-1 file timed in beats, or that holds no notes. A track that breaks off or holds a
// malformed event ends there; what was read before it counts.
bool parseMidiNotes(const std::vector<uint8_t>& bytes, MidiFileNotes& out, std::string& error);

// Reads path and parses it; errors name the file.
bool readMidiNotes(const std::string& path, MidiFileNotes& out, std::string& error);

} // namespace mirzobaltek::render
