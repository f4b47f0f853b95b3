#pragma once

// Reading what the host puts on the event input: the sequence's events, an object's properties,
// numbers of any numeric atom type, and MIDI messages. Every size is checked against the size of
// what holds it, so a damaged sequence ends the walk where it goes wrong instead of reading past
// its buffer. Nothing here allocates; the audio thread uses all of it.

#include <cstdint>

#include <clap/clap.h>
#include <lv2/atom/atom.h>

#include "lv2/lv2_uris.h"

namespace mirzobaltek {

// One pass over a sequence's events in order: visit(frames, atom) for each event whose atom lies
// wholly inside the sequence. A sequence of another type, or counted in beats, yields nothing.
// Any other unit counts as frames: Ardour 7 leaves the field as it finds it in some cycles.
template <typename Visit>
void forEachEvent(const LV2_Atom_Sequence* seq, const Lv2Uris& uris, Visit&& visit);

// One pass over an object's properties: visit(key, value) for each property wholly inside it.
template <typename Visit> void forEachProperty(const LV2_Atom_Object* obj, Visit&& visit);

// The atom's number when it is an Int, Long, Float or Double of the right size.
bool atomNumber(const LV2_Atom* atom, const Lv2Uris& uris, double& out);

// The channel message in a midi:MidiEvent atom as a CLAP MIDI event (time 0, port 0). False for
// anything the instrument has no use for or that is cut short: a running-status or system
// message, or a message shorter than its status byte says.
bool midiEventFrom(const LV2_Atom* atom, const Lv2Uris& uris, clap_event_midi_t& out);

// ---- implementation ----

namespace atomdetail {
inline constexpr std::uint32_t pad8(std::uint32_t size) {
    return (size + 7u) & ~7u;
}
} // namespace atomdetail

template <typename Visit>
void forEachEvent(const LV2_Atom_Sequence* seq, const Lv2Uris& uris, Visit&& visit) {
    if (seq == nullptr || seq->atom.type != uris.atomSequence) return;
    if (seq->atom.size < sizeof(LV2_Atom_Sequence_Body)) return;
    if (seq->body.unit != 0 && seq->body.unit == uris.atomBeatTime) return;
    const auto* base = reinterpret_cast<const std::uint8_t*>(&seq->body);
    const std::uint32_t end = seq->atom.size;
    std::uint32_t offset = sizeof(LV2_Atom_Sequence_Body);
    while (end - offset >= sizeof(LV2_Atom_Event)) {
        const auto* ev = reinterpret_cast<const LV2_Atom_Event*>(base + offset);
        const std::uint32_t room =
            end - offset - static_cast<std::uint32_t>(sizeof(LV2_Atom_Event));
        if (ev->body.size > room) return;
        visit(ev->time.frames, ev->body);
        const std::uint32_t step =
            atomdetail::pad8(static_cast<std::uint32_t>(sizeof(LV2_Atom_Event)) + ev->body.size);
        if (step > end - offset) return;
        offset += step;
    }
}

template <typename Visit> void forEachProperty(const LV2_Atom_Object* obj, Visit&& visit) {
    if (obj == nullptr || obj->atom.size < sizeof(LV2_Atom_Object_Body)) return;
    const auto* base = reinterpret_cast<const std::uint8_t*>(&obj->body);
    const std::uint32_t end = obj->atom.size;
    std::uint32_t offset = sizeof(LV2_Atom_Object_Body);
    while (end - offset >= sizeof(LV2_Atom_Property_Body)) {
        const auto* prop = reinterpret_cast<const LV2_Atom_Property_Body*>(base + offset);
        const std::uint32_t room =
            end - offset - static_cast<std::uint32_t>(sizeof(LV2_Atom_Property_Body));
        if (prop->value.size > room) return;
        visit(prop->key, prop->value);
        const std::uint32_t step = atomdetail::pad8(
            static_cast<std::uint32_t>(sizeof(LV2_Atom_Property_Body)) + prop->value.size);
        if (step > end - offset) return;
        offset += step;
    }
}

} // namespace mirzobaltek
