#pragma once

// The sample rates the instance works with.

#include <algorithm>
#include <cmath>

namespace mirzobaltek {

// The rate assumed until a host gives one, and in place of one that makes no sense.
inline constexpr double kFallbackSampleRate = 48000.0;

// Rates a host could sensibly run at; anything else is a host fault and is clamped so that the
// delay's lines stay a sane size.
inline constexpr double kLowestSampleRate = 1000.0;
inline constexpr double kHighestSampleRate = 1536000.0;

inline double usableSampleRate(double rate) {
    if (!std::isfinite(rate) || rate <= 0.0) rate = kFallbackSampleRate;
    return std::clamp(rate, kLowestSampleRate, kHighestSampleRate);
}

} // namespace mirzobaltek
