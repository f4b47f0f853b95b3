#include "lv2/atom_reader.h"

#include <cstring>

namespace mirzobaltek {

namespace {

// The length of a channel message by its status byte; 0 for what is not one.
std::uint32_t channelMessageLength(std::uint8_t status) {
    switch (status & 0xF0) {
    case 0x80: // note off
    case 0x90: // note on
    case 0xA0: // poly pressure
    case 0xB0: // control change
    case 0xE0: // pitch bend
        return 3;
    case 0xC0: // program change
    case 0xD0: // channel pressure
        return 2;
    default:
        return 0;
    }
}

template <typename T> bool readBody(const LV2_Atom* atom, T& out) {
    if (atom->size < sizeof(T)) return false;
    std::memcpy(&out, atom + 1, sizeof(T));
    return true;
}

} // namespace

bool atomNumber(const LV2_Atom* atom, const Lv2Uris& uris, double& out) {
    if (atom == nullptr || atom->type == 0) return false;
    if (atom->type == uris.atomFloat) {
        float v = 0.0f;
        if (!readBody(atom, v)) return false;
        out = v;
        return true;
    }
    if (atom->type == uris.atomDouble) return readBody(atom, out);
    if (atom->type == uris.atomInt) {
        std::int32_t v = 0;
        if (!readBody(atom, v)) return false;
        out = v;
        return true;
    }
    if (atom->type == uris.atomLong) {
        std::int64_t v = 0;
        if (!readBody(atom, v)) return false;
        out = static_cast<double>(v);
        return true;
    }
    return false;
}

bool midiEventFrom(const LV2_Atom* atom, const Lv2Uris& uris, clap_event_midi_t& out) {
    if (atom == nullptr || atom->type != uris.midiEvent || atom->size == 0) return false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(atom + 1);
    const std::uint32_t length = channelMessageLength(bytes[0]);
    if (length == 0 || atom->size < length) return false;
    out = clap_event_midi_t{};
    out.header = {sizeof(clap_event_midi_t), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0};
    out.port_index = 0;
    for (std::uint32_t i = 0; i < length; ++i) {
        // A status byte where a data byte belongs means the message was cut short.
        if (i > 0 && bytes[i] >= 0x80) return false;
        out.data[i] = bytes[i];
    }
    return true;
}

} // namespace mirzobaltek
