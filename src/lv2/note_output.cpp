/*
 * Writes the sequencer's notes as 3-byte MIDI events into the atom sequence the host gives each
 * run, and keeps per-key counts so that every note-on sent is matched by a note-off. begin must be
 * called at the start of each run, before any note: it resets the sequence to empty and first
 * sends the note-offs owed from earlier runs. note checks space through room and appends through
 * write, which never lets an event's frame go backward.
 */
#include "lv2/note_output.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mirzobaltek {

namespace {

constexpr std::uint8_t kNoteOff = 0x80;
constexpr std::uint8_t kNoteOn = 0x90;

// Scales a 0..1 velocity to 0..127 with rounding, a NaN counting as 0, then raises it to lowest.
// Note-ons pass 1 because a note-on with velocity 0 reads as a note-off: 0.002 gives 0.254, rounds
// to 0, and goes out as 1.
std::uint8_t midiVelocity(double velocity, int lowest) {
    const double v = std::isnan(velocity) ? 0.0 : std::round(velocity * 127.0);
    return static_cast<std::uint8_t>(
        std::clamp(static_cast<int>(std::clamp(v, 0.0, 127.0)), lowest, 127));
}

} // namespace

// The event header plus an 8-byte body, which holds the 3 MIDI bytes padded out.
static_assert(NoteOutput::kEventBytes == sizeof(LV2_Atom_Event) + 8);

void NoteOutput::begin(LV2_Atom_Sequence* port, const Lv2Uris& uris) {
    seq_ = nullptr;
    buffer_ = nullptr;
    lastFrame_ = 0;
    // With no port or one too small, seq_ stays null, so room fails: note-ons are dropped and
    // note-offs become owed.
    if (port == nullptr || port->atom.size < sizeof(LV2_Atom_Sequence)) return;
    seq_ = port;
    buffer_ = reinterpret_cast<std::uint8_t*>(port);
    // Read before the size is overwritten, since the host put the buffer's room there.
    capacity_ = port->atom.size;
    midiType_ = uris.midiEvent;
    seq_->atom.type = uris.atomSequence;
    // The body header alone: an empty sequence.
    seq_->atom.size = sizeof(LV2_Atom_Sequence_Body);
    seq_->body.unit = 0;
    seq_->body.pad = 0;
    // Owed note-offs go out at frame 0, ahead of this run's events.
    sendOwed();
}

void NoteOutput::sendOwed() {
    // A failed write leaves the rest owed for the next run. soundingTotal_ falls with owedTotal_
    // because owed notes stay counted there until their note-off is written.
    for (std::size_t k = 0; k < owed_.size() && owedTotal_ > 0; ++k) {
        while (owed_[k] > 0 && write(0, kNoteOff, static_cast<std::uint8_t>(k), 0)) {
            --owed_[k];
            --owedTotal_;
            --soundingTotal_;
        }
    }
}

bool NoteOutput::room(std::uint32_t events) const {
    if (seq_ == nullptr) return false;
    // Bytes so far: the atom header plus the body. With a capacity of 8192 and a fresh sequence,
    // used is 16, leaving room for 340 events.
    const std::uint64_t used = sizeof(LV2_Atom) + seq_->atom.size;
    return used + static_cast<std::uint64_t>(events) * kEventBytes <= capacity_;
}

bool NoteOutput::write(std::uint32_t frame, std::uint8_t status, std::uint8_t key,
                       std::uint8_t velocity) {
    if (!room(1)) return false;
    // lastFrame_ restarts at 0 in begin.
    lastFrame_ = std::max(lastFrame_, frame);
    LV2_Atom_Event header{};
    header.time.frames = lastFrame_;
    header.body.size = 3;
    header.body.type = midiType_;
    const std::uint8_t message[8] = {status, key, velocity, 0, 0, 0, 0, 0};
    // The next event starts right after the current body.
    std::uint8_t* at = buffer_ + sizeof(LV2_Atom) + seq_->atom.size;
    std::memcpy(at, &header, sizeof(header));
    std::memcpy(at + sizeof(header), message, sizeof(message));
    seq_->atom.size += kEventBytes;
    return true;
}

void NoteOutput::note(std::uint32_t frame, bool on, std::int16_t channel, std::int16_t key,
                      double velocity) {
    // Keys outside 0..127 are ignored for both ons and offs, so the per-key counts stay matched.
    if (key < 0 || key > 127) return;
    const auto k = static_cast<std::size_t>(key);
    const auto status = static_cast<std::uint8_t>((on ? kNoteOn : kNoteOff) | (channel & 0x0F));
    if (on) {
        // Room for this note-on and for the note-off of every note then sounding.
        if (!room(soundingTotal_ + 2) ||
            !write(frame, status, static_cast<std::uint8_t>(key), midiVelocity(velocity, 1))) {
            // Counted so that this key's next note-off is swallowed instead of sent for a note
            // that never went out.
            if (dropped_[k] < UINT16_MAX) ++dropped_[k];
            return;
        }
        ++sounding_[k];
        ++soundingTotal_;
        return;
    }
    // A dropped note-on takes the key's next note-off before any sounding note does.
    if (dropped_[k] > 0) {
        --dropped_[k];
        return;
    }
    if (sounding_[k] == 0) return; // ends nothing that went out
    --sounding_[k];
    // The room was kept for it, unless the host gave a smaller buffer this run, or none.
    if (!write(frame, status, static_cast<std::uint8_t>(key), midiVelocity(velocity, 0))) {
        // soundingTotal_ is left as it is, so room keeps reserving space for this note-off.
        ++owed_[k];
        ++owedTotal_;
        return;
    }
    --soundingTotal_;
}

} // namespace mirzobaltek
