#pragma once
// DelayStage: the stereo echo after the voice. Two lines of about three seconds, read heads
// that glide (50 ms) to a new time instead of jumping, feedback up to 130 % kept in bounds by a
// soft clipper inside the loop, Mono / Stereo (right line at 2/3 of the left) / Ping-Pong,
// mid/side width on the echoes only, dry/wet crossfade, and a true bypass that keeps the lines.
//
// Tail: what can still be heard is judged from what goes into the lines, not from the echoes
// coming out, which are silent before the first repeat returns and between widely spaced ones.
// Once nothing above the quiet level has been written for a whole line (or for the delay time
// and a second, when that is longer) the lines hold nothing audible, and at a feedback below
// 100 % they never will again; at 100 % or more only an exactly silent line counts as quiet.
//
// Settings move rather than jump once the stage has been heard (ramp.h): the mix, the feedback
// and the echoes' width ramp; a switch-off (or a mix of 0) fades the echoes and what enters the
// lines out before the bypass begins, and a switch-on fades both in, so neither the output nor
// the seam in the lines steps; a new routing crossfades from the old one, and a routing chosen
// during that crossfade waits for its end. Before the first sample after prepare or reset every
// setting applies at once.

#include <cstdint>
#include <vector>

#include "dsp/engine_choices.h"
#include "dsp/ramp.h"

namespace mirzobaltek {

struct DelayStage {
    // The level below which an echo is not heard.
    static constexpr float kSilence = 0.00001f;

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

    // Returned by ringSamples when the echoes never die away.
    static constexpr std::uint64_t kEndless = UINT64_MAX;
    // At most how long, in samples, the stage can still sound after its input falls silent,
    // with these settings (the arguments of setParams): the repeats falling below the quiet
    // level from the loudest a line can hold, then the quiet spell before the tail ends.
    // kEndless at a feedback of 100 % or more. Uses only the rate given to prepare.
    std::uint64_t ringSamples(float timeSec, float feedbackAmount) const;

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
    // What sounds while the settings move: whether the stage is on (1) or bypassed (0), which
    // scales what enters the lines and the wet share; the mix; the feedback; the echoes' mid
    // gain c and side gain width x c; and the crossfade from leavingRouting to activeRouting
    // (which differs from mode only while a new routing waits).
    LinearRamp liveRamp;
    LinearRamp mixRamp;
    LinearRamp feedbackRamp;
    LinearRamp midRamp;
    LinearRamp sideRamp;
    LinearRamp routeFade;
    DelayRouting activeRouting = DelayRouting::Mono;
    DelayRouting leavingRouting = DelayRouting::Mono;
    std::uint32_t fadeLength = 1;
    bool heard = false; // a sample has been rendered since prepare or reset
    // Samples of tail still to report: 0 once the lines can no longer be heard.
    std::int32_t tailSamples = 0;
    // Samples since something above the quiet level was last written into a line.
    std::uint64_t quietFor = kLongQuiet;

private:
    static constexpr std::uint64_t kLongQuiet = UINT64_MAX / 2;
    // The quiet spell after which the lines count as silent, for a read head this far back.
    std::uint64_t quietWindow(float head) const;
    void settle();
    // The sample loop: Moving ramps the settings and glides the heads, ReadRight reads the right
    // line, route turns the input and the lines' outputs into what is written and what is heard.
    // Returns the largest magnitude written into either line.
    template <bool Moving, bool ReadRight, class Route>
    float run(float* left, float* right, std::uint32_t frames, Route route);
    template <DelayRouting R> float runRouting(float* left, float* right, std::uint32_t frames);
    float runCrossfade(float* left, float* right, std::uint32_t frames);
};

} // namespace mirzobaltek
