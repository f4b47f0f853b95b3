/*
 * Converts a Step to and from the 16-bit word laid out in step.h using only shifts and masks, and
 * decides whether two neighbouring steps tie.
 */
#include "pattern/core/step.h"

#include <algorithm>

namespace plugincore {

namespace {

constexpr std::uint16_t kNoteMask = 0x000F;
constexpr int kDirectionShift = 4;
constexpr std::uint16_t kAccentBit = 1u << 6;
constexpr std::uint16_t kSlideBit = 1u << 7;
constexpr std::uint16_t kVibratoBit = 1u << 8;
constexpr std::uint16_t kDoubleBit = 1u << 9;

} // namespace

std::uint16_t Step::pack() const {
    std::uint16_t v = 0;
    if (note >= 0 && note <= 11) v = static_cast<std::uint16_t>(note + 1);
    const int oct = std::clamp(octave, -2, 2);
    // Octave -2 packs as direction 0 plus the double bit, -1 as 0, 0 as 1, 1 as 2, and 2 as
    // direction 2 plus the double bit.
    const int direction = oct < 0 ? 0 : (oct == 0 ? 1 : 2);
    v |= static_cast<std::uint16_t>(direction << kDirectionShift);
    if (oct == -2 || oct == 2) v |= kDoubleBit;
    if (accent) v |= kAccentBit;
    if (slide) v |= kSlideBit;
    if (vibrato) v |= kVibratoBit;
    return v;
}

Step Step::unpack(std::uint16_t v) {
    Step s;
    s.note = static_cast<int>(v & kNoteMask) - 1;
    s.octave = static_cast<int>((v >> kDirectionShift) & 3) - 1;
    // Direction 0 reads as -1, which doubling makes -2. A neutral direction stays 0 even when
    // doubled.
    if (v & kDoubleBit) s.octave *= 2;
    s.accent = (v & kAccentBit) != 0;
    s.slide = (v & kSlideBit) != 0;
    s.vibrato = (v & kVibratoBit) != 0;
    return s;
}

bool stepsTied(const Step& a, const Step& b) {
    // A rest never ties to anything, and the second step must share both pitch class and octave.
    return a.note >= 0 && a.slide && b.note == a.note && b.octave == a.octave;
}

} // namespace plugincore
