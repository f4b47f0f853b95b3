#pragma once

// Writes the notes the plug-in sent on its note output as a format-0 Standard MIDI File, for
// --notes-out: 960 ticks per beat at the render's tempo, so that a host imports the line on
// the bars it was rendered on.

#include <cstdint>
#include <string>
#include <vector>

#include "event_lists.h"
#include "replacing_file.h"

namespace mirzobaltek::render {

// The file's bytes. Notes still sounding at endFrame end there.
std::vector<uint8_t> sentNotesToMidi(const std::vector<SentNote>& notes, int64_t endFrame,
                                     double tempo, double sampleRate);

// Writes bytes into file's temporary file and puts it in place.
bool writeMidiFile(ReplacingFile& file, const std::vector<uint8_t>& bytes, std::string& error);

} // namespace mirzobaltek::render
