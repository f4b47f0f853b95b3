#pragma once

// One sequencer step as the editor and the exports see it, and its 16-bit packing.
//
// A step lives packed in 16 bits everywhere it is stored (a bank, a saved state) so an audio
// thread and an editor can exchange it as one naturally aligned word. It is unpacked into a Step
// wherever it is played, drawn, edited or exported.

#include <cstdint>

namespace plugincore {

// Packed layout:
//   bits 0-3  note + 1, 0 = rest
//   bits 4-5  octave direction: 0 down, 1 none, 2 up
//   bit 6     accent
//   bit 7     slide
//   bit 8     vibrato
//   bit 9     double: the shift is two octaves in the given direction
//   bits 10-15 unused, always 0 when packed, ignored when unpacked
struct Step {
    std::int32_t note = -1;  // pitch class 0..11 (C..B), -1 = rest
    std::int32_t octave = 0; // -2..2 relative to the pattern's base octave
    bool slide = false;      // holds into the next step (a tie when the pitch repeats)
    bool accent = false;
    bool vibrato = false;

    // Any note outside 0..11 packs as a rest; the octave is clamped to -2..2.
    std::uint16_t pack() const;
    // Plain arithmetic on any value: nibbles 13..15 give notes 12..14 and direction 3 gives
    // octave 2 (4 when doubled). pack() never produces those.
    static Step unpack(std::uint16_t v);
};

// a sounds, slides, and b repeats its pitch: the pair is one held note.
bool stepsTied(const Step& a, const Step& b);

} // namespace plugincore
