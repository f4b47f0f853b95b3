#pragma once

// The Note Out port: the notes the sequencer plays, written as MIDI into the atom sequence the
// host hands out for each run. Every note-on that is written gets its note-off: a note-on goes
// out only while room for it and for the note-offs of every note still sounding remains, and
// the note-off of a note-on that had to be dropped (no room, or no port) is dropped with it. A
// note-off that finds no room (the host gave a smaller buffer, or none) is owed and goes out at
// the start of the next run that has room. Events are kept in time order; one stamped earlier
// than the last is moved up to it.
//
// Threads: the audio thread only. Nothing allocates.

#include <array>
#include <cstdint>

#include <lv2/atom/atom.h>

#include "lv2/lv2_uris.h"

namespace mirzobaltek {

class NoteOutput {
public:
    // Starts this run's sequence in port (null: no port connected). The host has set the atom's
    // size to the room it gives.
    void begin(LV2_Atom_Sequence* port, const Lv2Uris& uris);
    void note(std::uint32_t frame, bool on, std::int16_t channel, std::int16_t key,
              double velocity);

    // Bytes one note message takes in the sequence.
    static constexpr std::uint32_t kEventBytes = 24;

private:
    bool write(std::uint32_t frame, std::uint8_t status, std::uint8_t key, std::uint8_t velocity);
    bool room(std::uint32_t events) const;

    LV2_Atom_Sequence* seq_ = nullptr;
    std::uint8_t* buffer_ = nullptr; // the same buffer as bytes, which the events go into
    std::uint32_t capacity_ = 0;     // bytes of the whole buffer, header included
    std::uint32_t midiType_ = 0;
    std::uint32_t lastFrame_ = 0;
    void sendOwed();

    // Per key: notes written and not yet ended, note-offs that found no room, and note-ons
    // dropped whose note-off is owed nothing. They carry over from run to run.
    std::array<std::uint16_t, 128> sounding_{};
    std::array<std::uint16_t, 128> owed_{};
    std::array<std::uint16_t, 128> dropped_{};
    std::uint32_t soundingTotal_ = 0; // sounding and owed notes, each needing a note-off
    std::uint32_t owedTotal_ = 0;
};

} // namespace mirzobaltek
