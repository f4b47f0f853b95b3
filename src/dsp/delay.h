#pragma once
// DelayStage: the stereo echo after the voice. Two lines of about three seconds, read heads
// that glide (50 ms) to a new time instead of jumping, feedback up to 130 % kept in bounds by a
// soft clipper inside the loop, Mono / Stereo (right line at 2/3 of the left) / Ping-Pong,
// mid/side width on the echoes only, dry/wet crossfade, and a true bypass that keeps the lines.

#include <cstdint>
#include <vector>

#include "dsp/choices.h"

namespace mirzobaltek {

struct DelayStage {
    // Main thread, at activation: the only place the lines are allocated. A rate that is not
    // positive and finite means 48000.
    void prepare(double rate);
    // Zeroes the lines and restarts the heads; no allocation.
    void reset();
    // Audio thread, before every process. timeSec is the wanted echo time in seconds; a routing
    // beyond the list is Stereo, one below it Mono.
    void setParams(bool enabled, DelayRouting routing, float timeSec, float feedbackAmount,
                   float mixAmount, float widthAmount);
    // In place over the voice's two buffers.
    void process(float* left, float* right, std::uint32_t frames);

    // Linear to +-0.8, then a tanh knee that never passes +-1.
    static float loopClip(float x);
    std::uint32_t lineLength() const { return static_cast<std::uint32_t>(lineL.size()); }

    std::vector<float> lineL;
    std::vector<float> lineR;
    float delayL = 1.0f;
    float delayR = 1.0f;
    float targetL = 1.0f;
    float targetR = 1.0f;
    std::uint32_t writePos = 0;
    double sampleRate = 48000.0;
    bool on = false;
    DelayRouting mode = DelayRouting::Mono;
    float feedback = 0.0f;
    float mix = 0.0f;
    float width = 1.0f;
    float glideCoef = 0.0f;
    bool targetsSet = false;
    // Samples of echo tail still to report to the host.
    std::int32_t tailSamples = 0;

private:
    template <DelayRouting R, bool Gliding>
    float run(float* left, float* right, std::uint32_t frames);
};

} // namespace mirzobaltek
