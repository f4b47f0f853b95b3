#pragma once

// The host's transport as the LV2 edition follows it. A host sends a time:Position object only
// when something changes (a start, a stop, a jump, a new tempo), so between them the position is
// carried forward here sample by sample, and each CLAP process call gets the transport at its
// own first sample, as a CLAP host would give it.
//
// LV2 counts beats in the meter's beat unit; the instance counts quarter notes, as CLAP hosts
// do, so positions and tempo are converted by 4 / beatUnit. A field that is missing keeps its
// last value; a field with an absurd value (a tempo outside 1..1000 BPM, a meter of no beats, a
// position that is not a finite number) is ignored on its own.
//
// Threads: the audio thread only.

#include <cstdint>

#include <clap/clap.h>
#include <lv2/atom/atom.h>

#include "lv2/lv2_uris.h"

namespace mirzobaltek {

class HostPosition {
public:
    // Takes what a time:Position object says. False (nothing taken) for any other object.
    bool apply(const LV2_Atom_Object* position, const Lv2Uris& uris);
    // Moves the position on by frames at the current tempo and speed.
    void advance(std::uint32_t frames, double sampleRate);

    // Whether any position has arrived; before that the instance runs without a transport.
    bool known() const { return known_; }
    // The transport at the current position.
    clap_event_transport_t clapTransport(double sampleRate) const;

    bool playing() const { return speed_ > 0.0; }
    double beats() const { return beats_; } // quarter notes
    double tempo() const { return tempo_; } // quarter notes per minute

private:
    bool known_ = false;
    bool hasTempo_ = false;
    bool hasBeats_ = false;
    bool hasFrame_ = false;
    double tempo_ = 120.0;
    double beats_ = 0.0;
    double speed_ = 0.0;
    double frame_ = 0.0;
    double beatsPerBar_ = 4.0; // in the beat unit
    double beatUnit_ = 4.0;
};

} // namespace mirzobaltek
