// Standard MIDI Files: any bytes read as a file to import.
//
// Invariants: the file read holds keys 0..127 and velocities 1..127, sorted by start, within the
// caps; an accepted import has the shape and values of any import and its preset text reads back
// to the same bank (see support/import_checks.h); a refusal says why in one line.

#include <algorithm>
#include <cstdint>
#include <string>

#include "interchange/midifile_import.h"
#include "support/checks.h"
#include "support/import_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mirzobaltek::MidiRead read;
    std::string error;
    if (mirzobaltek::parseMidiFile(data, size, read, error)) {
        mbfuzz::require(read.division > 0, "a file read with a division of no ticks");
        mbfuzz::require(!read.notes.empty() && read.notes.size() <= mirzobaltek::kMaxMidiNotes,
                        "a file read with no notes or more than the cap");
        mbfuzz::require(read.modEvents.size() <= mirzobaltek::kMaxMidiModEvents,
                        "more mod-wheel events than the cap");
        for (const mirzobaltek::MidiNote& n : read.notes) {
            mbfuzz::require(n.key >= 0 && n.key <= 127, "a note key outside 0..127");
            mbfuzz::require(n.velocity >= 1 && n.velocity <= 127, "a velocity outside 1..127");
        }
        mbfuzz::require(
            std::is_sorted(read.notes.begin(), read.notes.end(),
                           [](const auto& a, const auto& b) { return a.start < b.start; }),
            "notes not sorted by their start");
    } else {
        mbfuzz::require(!error.empty() && error.find('\n') == std::string::npos,
                        "a refused file without a one-line message");
    }

    mirzobaltek::AblImport import;
    error.clear();
    if (mirzobaltek::parseMidiPattern(data, size, "fuzz", import, error))
        mbfuzz::requireImport(import, "fuzz");
    else
        mbfuzz::require(!error.empty() && error.find('\n') == std::string::npos,
                        "a refused import without a one-line message");
    return 0;
}
