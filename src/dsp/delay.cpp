#include "dsp/delay.h"

#include "dsp/inline_exp.h"

#include <algorithm>
#include <cmath>

namespace mirzobaltek {

namespace {

// The echoes leave the stage at no more than twice the largest value in the lines (the mid/side
// matrix adds the two lines), so lines written below half the silence level stay unheard.
constexpr float kQuietWrite = DelayStage::kSilence * 0.5f;
// The loudest value a line can hold: the voice (limited to +-1) plus a clipped repeat (< 1).
constexpr double kLoudestLine = 2.0;

// Three seconds plus room for the interpolation neighbour and the rounding of the head.
std::size_t lineLengthFor(double rate) {
    return static_cast<std::size_t>(3.0 * rate) + 4;
}

// Linear interpolation between line[i] and line[i + 1]; both indices wrap at the end so a read
// head sitting just below the write head never touches memory past the line.
inline float readLine(const float* line, std::uint32_t length, std::uint32_t writePos,
                      float delay) {
    float p = static_cast<float>(writePos) - delay;
    if (p < 0.0f) p += static_cast<float>(length);
    std::uint32_t i = static_cast<std::uint32_t>(p);
    const float f = p - static_cast<float>(i);
    if (i >= length) i = 0;
    std::uint32_t j = i + 1;
    if (j >= length) j = 0;
    return line[i] + (line[j] - line[i]) * f;
}

// One step of the 50 ms glide. Near a long target the step falls below half a float ulp of the
// head and the plain update stalls (about 19 samples short of a 3 s target at 48 kHz), leaving
// the echoes off time and dulled by a fractional read; a stalled head creeps on by one ulp.
inline float glide(float head, float target, float coef) {
    if (head == target) return head;
    const float next = head + (target - head) * coef;
    return next != head ? next : std::nextafter(head, target);
}

} // namespace

void DelayStage::prepare(double rate) {
    // An infinite rate would size the lines by an out-of-range float-to-integer conversion.
    sampleRate = rate > 0.0 && std::isfinite(rate) ? rate : 48000.0;
    const std::size_t length = lineLengthFor(sampleRate);
    lineL.assign(length, 0.0f);
    lineR.assign(length, 0.0f);
    glideCoef = static_cast<float>(1.0 - std::exp(-1.0 / (sampleRate * 0.05)));
    fadeLength = rampSamples(kCrossfadeSeconds, static_cast<float>(sampleRate));
    writePos = 0;
    tailSamples = 0;
    quietFor = kLongQuiet;
    targetsSet = false;
    settle();
}

void DelayStage::reset() {
    std::fill(lineL.begin(), lineL.end(), 0.0f);
    std::fill(lineR.begin(), lineR.end(), 0.0f);
    writePos = 0;
    tailSamples = 0;
    quietFor = kLongQuiet;
    targetsSet = false;
    settle();
}

// Nothing is heard: every moving setting arrives, and the next ones apply at once.
void DelayStage::settle() {
    heard = false;
    for (LinearRamp* r : {&liveRamp, &mixRamp, &feedbackRamp, &midRamp, &sideRamp})
        r->snap(r->target);
    routeFade.snap(1.0f);
    activeRouting = mode;
}

// A longer time set later reads anywhere in the lines, so all of both must have gone quiet; a
// head near the end of the lines waits a second past its own distance.
std::uint64_t DelayStage::quietWindow(float head) const {
    const double length = static_cast<double>(lineLengthFor(sampleRate));
    return static_cast<std::uint64_t>(std::max(length, static_cast<double>(head) + sampleRate));
}

std::uint64_t DelayStage::ringSamples(float timeSec, float feedbackAmount) const {
    const double fb = std::max(0.0f, feedbackAmount);
    if (!(fb < 1.0)) return kEndless;
    const double longest = static_cast<double>(lineLengthFor(sampleRate)) - 2.0;
    const double wanted = sampleRate * static_cast<double>(timeSec);
    const double head = wanted >= 1.0 ? std::min(wanted, longest) : 1.0;
    // Each pass round the loop takes the head's distance (and the sample behind it that the
    // interpolation reads) and scales the lines by the feedback at most; one pass is added for
    // a head still gliding to the time.
    double passes = 0.0;
    if (fb > 0.0) passes = std::ceil(std::log(kQuietWrite / kLoudestLine) / std::log(fb)) + 1.0;
    const double samples =
        passes * (head + 1.0) + static_cast<double>(quietWindow(static_cast<float>(head)));
    return samples < 1e18 ? static_cast<std::uint64_t>(samples) : kEndless - 1;
}

void DelayStage::setParams(bool enabled, DelayRouting routing, float timeSec, float feedbackAmount,
                           float mixAmount, float widthAmount) {
    on = enabled;
    const auto index = static_cast<std::int32_t>(routing);
    mode = index >= kDelayRoutingCount ? DelayRouting::Stereo
                                       : (index < 0 ? DelayRouting::Mono : routing);
    feedback = std::max(0.0f, feedbackAmount);
    mix = std::clamp(mixAmount, 0.0f, 1.0f);
    width = std::clamp(widthAmount, 0.0f, 2.0f);
    // The echoes' mid/side matrix; above width 1 it is scaled down so the louder side stays
    // within the level of a single line.
    const float c = width + 1.0f > 2.0f ? 1.0f / (width + 1.0f) : 0.5f;
    const std::uint32_t ramp =
        heard ? rampSamples(kRampSeconds, static_cast<float>(sampleRate)) : 0;
    liveRamp.moveTo(on && mix > 0.0f ? 1.0f : 0.0f, ramp);
    mixRamp.moveTo(mix, ramp);
    feedbackRamp.moveTo(feedback, ramp);
    midRamp.moveTo(c, ramp);
    sideRamp.moveTo(width * c, ramp);
    if (!heard) activeRouting = mode;

    const float longest = static_cast<float>(lineLength()) - 2.0f;
    const float d = static_cast<float>(sampleRate) * timeSec;
    if (!(d >= 1.0f)) {
        targetL = targetR = 1.0f;
    } else {
        targetL = std::min(d, longest);
        if (mode == DelayRouting::Stereo) {
            targetR = std::min(std::max(targetL * 0.6666667f, 1.0f), longest);
        } else {
            targetR = targetL;
        }
    }
    if (!targetsSet) {
        delayL = targetL;
        delayR = targetR;
        targetsSet = true;
    }
}

namespace {

constexpr float kKnee = 0.8f;
constexpr float kRoom = 0.19999999f;

// tanh of u >= 0 from e^(2u) taken in double; within float rounding of libm's tanhf on the
// knee's output, without a library call per sample when a drone sits on the knee.
float tanhPositive(float u) {
    if (u >= 9.0f) return 1.0f; // tanh(9) rounds to 1 in float
    const double t = expWide(2.0f * u);
    return static_cast<float>(1.0 - 2.0 / (t + 1.0));
}

[[gnu::noinline]] float clipBeyondKnee(float x) {
    if (x > kKnee) return kKnee + kRoom * tanhPositive((x - kKnee) / kRoom);
    return -kKnee - kRoom * tanhPositive((-x - kKnee) / kRoom);
}

// Most samples sit inside the linear range; only those beyond it pay for the tanh.
inline float clip(float x) {
    return std::fabs(x) > kKnee ? clipBeyondKnee(x) : x;
}

// What one sample writes into the two lines and the echoes it makes heard.
struct Routed {
    float writeL;
    float writeR;
    float wetL;
    float wetR;
};

template <DelayRouting R>
[[gnu::always_inline]] inline Routed route(float inL, float inR, float yL, float yR, float fb,
                                           float c, float sideGain) {
    if constexpr (R == DelayRouting::Mono) {
        const float w = (inL + inR) * 0.5f + clip(fb * yL);
        const float wet = clip(2.0f * yL * c);
        return {w, w, wet, wet};
    } else {
        Routed r;
        if constexpr (R == DelayRouting::Stereo) {
            r.writeL = inL + clip(fb * yL);
            r.writeR = inR + clip(fb * yR);
        } else {
            // Only the left line hears the input; every repeat crosses to the other side.
            r.writeL = (inL + inR) * 0.5f + clip(fb * yR);
            r.writeR = clip(fb * yL);
        }
        const float mid = (yL + yR) * c;
        const float side = (yR - yL) * sideGain;
        r.wetL = clip(mid - side);
        r.wetR = clip(mid + side);
        return r;
    }
}

// route<R> as a type of its own, so that the sample loop is compiled with it inlined.
template <DelayRouting R> struct RouteAs {
    [[gnu::always_inline]] Routed operator()(float inL, float inR, float yL, float yR, float fb,
                                             float c, float sideGain) const {
        return route<R>(inL, inR, yL, yR, fb, c, sideGain);
    }
};

Routed routeAny(DelayRouting routing, float inL, float inR, float yL, float yR, float fb, float c,
                float sideGain) {
    switch (routing) {
    case DelayRouting::Mono:
        return route<DelayRouting::Mono>(inL, inR, yL, yR, fb, c, sideGain);
    case DelayRouting::PingPong:
        return route<DelayRouting::PingPong>(inL, inR, yL, yR, fb, c, sideGain);
    default:
        return route<DelayRouting::Stereo>(inL, inR, yL, yR, fb, c, sideGain);
    }
}

} // namespace

float DelayStage::loopClip(float x) {
    return clip(x);
}

template <bool Moving, bool ReadRight, class Route>
float DelayStage::run(float* left, float* right, std::uint32_t frames, Route routeSample) {
    // Locals, not members: the output buffers are floats too, and the compiler would otherwise
    // reload every member after each store.
    const std::uint32_t length = lineLength();
    float* const bufL = lineL.data();
    float* const bufR = lineR.data();
    LinearRamp liveR = liveRamp;
    LinearRamp mixR = mixRamp;
    LinearRamp fbR = feedbackRamp;
    LinearRamp midR = midRamp;
    LinearRamp sideR = sideRamp;
    float wetMix = mixR.value;
    float live = liveR.value;
    float fb = fbR.value;
    float c = midR.value;
    float sideGain = sideR.value;
    const float goalL = targetL;
    const float goalR = targetR;
    const float coef = glideCoef;
    float headL = delayL;
    float headR = delayR;
    std::uint32_t pos = writePos;
    float written = 0.0f;
    for (std::uint32_t n = 0; n < frames; ++n) {
        const float inL = left[n];
        const float inR = right[n];
        if constexpr (Moving) {
            headL = glide(headL, goalL, coef);
            headR = glide(headR, goalR, coef);
            live = liveR.next();
            wetMix = mixR.next() * live;
            fb = fbR.next();
            c = midR.next();
            sideGain = sideR.next();
        }
        const float yL = readLine(bufL, length, pos, headL);
        const float yR = ReadRight ? readLine(bufR, length, pos, headR) : 0.0f;
        Routed r = routeSample(inL, inR, yL, yR, fb, c, sideGain);
        if constexpr (Moving) {
            // Switched off, the lines fade out with the echoes, so that what they keep ends in
            // silence; switched on, they fade in, so no echo starts with a step.
            r.writeL *= live;
            r.writeR *= live;
        }
        bufL[pos] = r.writeL;
        bufR[pos] = r.writeR;
        written = std::max(written, std::max(std::fabs(r.writeL), std::fabs(r.writeR)));
        if (++pos >= length) pos = 0;
        left[n] = inL + (r.wetL - inL) * wetMix;
        right[n] = inR + (r.wetR - inR) * wetMix;
    }
    delayL = headL;
    delayR = headR;
    writePos = pos;
    liveRamp = liveR;
    mixRamp = mixR;
    feedbackRamp = fbR;
    midRamp = midR;
    sideRamp = sideR;
    return written;
}

template <DelayRouting R>
float DelayStage::runRouting(float* left, float* right, std::uint32_t frames) {
    constexpr bool readRight = R != DelayRouting::Mono;
    // Most blocks have the heads and the settings at rest: they skip the steps that would not
    // move them.
    const bool moving = delayL != targetL || delayR != targetR || liveRamp.moving() ||
                        mixRamp.moving() || feedbackRamp.moving() || midRamp.moving() ||
                        sideRamp.moving();
    return moving ? run<true, readRight>(left, right, frames, RouteAs<R>{})
                  : run<false, readRight>(left, right, frames, RouteAs<R>{});
}

// Both routings from the same read heads, written and heard in the crossfade's proportion.
float DelayStage::runCrossfade(float* left, float* right, std::uint32_t frames) {
    LinearRamp fade = routeFade;
    const DelayRouting from = leavingRouting;
    const DelayRouting to = activeRouting;
    const float written = run<true, true>(
        left, right, frames,
        [&](float inL, float inR, float yL, float yR, float fb, float c, float sideGain) {
            const Routed a = routeAny(from, inL, inR, yL, yR, fb, c, sideGain);
            const Routed b = routeAny(to, inL, inR, yL, yR, fb, c, sideGain);
            const float g = fade.next();
            return Routed{a.writeL + (b.writeL - a.writeL) * g,
                          a.writeR + (b.writeR - a.writeR) * g, a.wetL + (b.wetL - a.wetL) * g,
                          a.wetR + (b.wetR - a.wetR) * g};
        });
    routeFade = fade;
    return written;
}

void DelayStage::process(float* left, float* right, std::uint32_t frames) {
    if (left == nullptr || right == nullptr || lineL.empty() || lineR.empty()) return;
    // A routing that waited sets off; while nothing is heard it switches at once.
    if (activeRouting != mode && !routeFade.moving()) {
        if (liveRamp.moving() || liveRamp.value > 0.0f) {
            leavingRouting = activeRouting;
            routeFade.snap(0.0f);
            routeFade.moveTo(1.0f, fadeLength);
        }
        activeRouting = mode;
    }
    if (frames > 0) heard = true;
    // Off, or switched off and faded out: from there on a true bypass, which keeps the lines and
    // the write head as they are for when it comes back.
    if (!liveRamp.moving() && liveRamp.value <= 0.0f) {
        for (LinearRamp* r : {&mixRamp, &feedbackRamp, &midRamp, &sideRamp})
            r->snap(r->target);
        tailSamples = 0;
        return;
    }
    // A fade-out that ends inside the block: the bypass begins on the sample after it.
    const std::uint32_t heardFrames =
        liveRamp.target <= 0.0f && liveRamp.left < frames ? liveRamp.left : frames;
    float written;
    using enum DelayRouting;
    if (routeFade.moving()) {
        written = runCrossfade(left, right, heardFrames);
    } else if (activeRouting == Mono) {
        written = runRouting<Mono>(left, right, heardFrames);
    } else if (activeRouting == PingPong) {
        written = runRouting<PingPong>(left, right, heardFrames);
    } else {
        written = runRouting<Stereo>(left, right, heardFrames);
    }
    // From 100 % feedback up a repeat never falls, however faint: only silence is quiet.
    const float quietLevel = feedback >= 1.0f ? 0.0f : kQuietWrite;
    if (written > quietLevel)
        quietFor = 0;
    else
        quietFor = std::min(quietFor + frames, kLongQuiet);
    const std::uint64_t window =
        quietWindow(std::max(std::max(delayL, delayR), std::max(targetL, targetR)));
    const std::uint64_t remaining = quietFor >= window ? 0 : window - quietFor;
    tailSamples = static_cast<std::int32_t>(std::min<std::uint64_t>(remaining, INT32_MAX));
}

} // namespace mirzobaltek
