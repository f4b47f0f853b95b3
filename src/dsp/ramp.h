#pragma once
// LinearRamp: a setting that moves to a new value in a straight line over a fixed number of
// samples instead of jumping there between two samples, which would click. A value that arrives
// while it moves sets off from wherever the line has got to. At rest it holds exactly the value
// it was given, so a setting that never moves sounds exactly as it would without the ramp.
//   value += (target - from) / samples, once per sample, landing exactly on target
// The voice and the delay keep one per control that scales or mixes the signal, and one from 0
// to 1 for each crossfade between two ways through a stage.

#include <cmath>
#include <cstdint>

namespace mirzobaltek {

// A moved control reaches its new value in this time; long enough that a full-scale step makes
// no click, short enough that a knob still answers at once.
inline constexpr float kRampSeconds = 0.010f;
// A switch between two ways through a stage (a drive model, a delay routing) crossfades over
// this time.
inline constexpr float kCrossfadeSeconds = 0.005f;

// Samples for a time at a rate, at least one.
inline std::uint32_t rampSamples(float seconds, float sampleRate) {
    const float n = std::round(seconds * sampleRate);
    return n >= 1.0f ? static_cast<std::uint32_t>(n) : 1u;
}

struct LinearRamp {
    float value = 0.0f;
    float target = 0.0f;
    float step = 0.0f;
    std::uint32_t left = 0; // samples until value reaches target

    // At v at once.
    void snap(float v) {
        value = target = v;
        step = 0.0f;
        left = 0;
    }
    // Sets off from the present value towards t, to get there in `samples` samples; 0 samples
    // is at once. The target it already heads for changes nothing.
    void moveTo(float t, std::uint32_t samples) {
        if (samples == 0) {
            snap(t);
            return;
        }
        if (t == target) return;
        target = t;
        step = (t - value) / static_cast<float>(samples);
        left = samples;
    }
    bool moving() const { return left > 0; }
    // One sample on; returns the value for that sample.
    [[gnu::always_inline]] float next() {
        if (left > 0) {
            --left;
            value = left == 0 ? target : value + step;
        }
        return value;
    }
    // n samples on at once.
    void advance(std::uint32_t n) {
        if (left == 0) return;
        if (n >= left) {
            value = target;
            left = 0;
        } else {
            value += step * static_cast<float>(n);
            left -= n;
        }
    }
};

} // namespace mirzobaltek
