#pragma once
// The settings the sound engine switches between. Each list is in the order of its parameter's
// labels, so a parameter's integer value names the same choice here.

#include <cstdint>

namespace mirzobaltek {

enum class Waveform : std::int32_t { Sawtooth = 0, Square };
inline constexpr int kWaveformCount = 2;

// The drive stage's models (drive.h).
enum class DriveModel : std::int32_t {
    SoftClip = 0,
    Overdrive,
    Tube,
    ValveStack,
    Fuzz,
    Rectifier,
    Crush,
    Germanium,
    Crunch,
    Lead,
};
inline constexpr int kDriveModelCount = 10;

// How the delay stage feeds and reads its two lines (delay.h).
enum class DelayRouting : std::int32_t { Mono = 0, Stereo, PingPong };
inline constexpr int kDelayRoutingCount = 3;

// The soft limiter after the tone filter.
enum class Muffler : std::int32_t { Off = 0, Soft, Hard };
inline constexpr int kMufflerCount = 3;

// How an accent charges the accent circuit and how quickly the charge drains.
enum class SweepSpeed : std::int32_t { Normal = 0, Fast, Slow };
inline constexpr int kSweepSpeedCount = 3;

} // namespace mirzobaltek
