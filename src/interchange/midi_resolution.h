#pragma once

// The time resolution of every MIDI file the instrument writes (the editor's drag-out and the
// render tool's note file): ticks per quarter note. 960 divides evenly into every step length
// of the rate menu, triplets included.

namespace mirzobaltek {

inline constexpr int kMidiTicksPerQuarter = 960;

} // namespace mirzobaltek
