/*
 * Builds engines, renders them block by block, and measures the rendered signals: tone amplitude
 * by a Hann-windowed single-bin transform, RMS, a first-difference brightness ratio, and frequency
 * from interpolated rising zero crossings. A test makes an engine from params, renders a number of
 * frames (usually from samplesOf), then passes the Signal and sample ranges to the measures.
 * render also checks, sample by sample, that both channels agree.
 */
#include "dsp/voice_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace mirzobaltek::voiceprobe {

AcidEngine makeEngine(const EngineParams& p, double rate) {
    AcidEngine e;
    e.prepare(rate, 512);
    e.setParams(p);
    return e;
}

Signal render(AcidEngine& e, std::size_t frames, std::uint32_t block) {
    Signal out(frames);
    Signal right(block);
    for (std::size_t at = 0; at < frames; at += block) {
        // The last block may be shorter: with 1000 frames and blocks of 256, the fourth call
        // renders 1000 - 768 = 232 frames.
        const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(block, frames - at));
        e.process(out.data() + at, right.data(), n);
        for (std::uint32_t i = 0; i < n; ++i)
            EXPECT_EQ(right[i], out[at + i]);
    }
    return out;
}

std::size_t samplesOf(double seconds, double rate) {
    return static_cast<std::size_t>(std::lround(seconds * rate));
}

EngineParams flatParams(float cutoffHz) {
    EngineParams p;
    p.cutoffHz = cutoffHz;
    p.envMod = 0.0f;
    p.resonance = 0.0f;
    p.distMix = 0.0f;
    p.toneHz = 30000.0f;
    p.ampSustain = 1.0f;
    p.droopHz = 0.0f;
    return p;
}

double toneAmplitude(const Signal& x, std::size_t from, std::size_t n, double hz, double rate) {
    constexpr double kTwoPi = 6.283185307179586;
    double re = 0.0, im = 0.0, wsum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double w = 0.5 - 0.5 * std::cos(kTwoPi * double(i) / double(n));
        const double ph = kTwoPi * hz * double(i) / rate;
        re += w * x[from + i] * std::cos(ph);
        im -= w * x[from + i] * std::sin(ph);
        wsum += w;
    }
    // A sine of amplitude A sums to about A times wsum over 2, so doubling and dividing by the
    // window sum gives A back.
    return 2.0 * std::hypot(re, im) / wsum;
}

double rms(const Signal& x, std::size_t from, std::size_t to) {
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += double(x[i]) * x[i];
    return std::sqrt(sum / double(to - from));
}

double brightness(const Signal& x, std::size_t from, std::size_t to) {
    double d = 0.0, s = 0.0;
    for (std::size_t i = from + 1; i < to; ++i) {
        const double diff = double(x[i]) - x[i - 1];
        d += diff * diff;
        s += double(x[i]) * x[i];
    }
    return d / s;
}

std::vector<double> risingCrossings(const Signal& x, std::size_t from, std::size_t to) {
    std::vector<double> at;
    for (std::size_t i = from + 1; i < to; ++i) {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
            // Linear interpolation of where the segment crosses zero: with -0.2 then 0.6, the
            // fraction is -0.2 / -0.8 = 0.25, so the crossing lies at i - 1 + 0.25.
            at.push_back(double(i - 1) + double(x[i - 1]) / (double(x[i - 1]) - double(x[i])));
        }
    }
    return at;
}

double measuredHz(const Signal& x, std::size_t from, std::size_t to, double rate) {
    const std::vector<double> c = risingCrossings(x, from, to);
    if (c.size() < 2) return 0.0;
    // The crossings span c.size() - 1 whole periods: five crossings from sample 10.0 to 410.0 at
    // 48000 Hz give 4 * 48000 / 400 = 480 Hz.
    return double(c.size() - 1) * rate / (c.back() - c.front());
}

} // namespace mirzobaltek::voiceprobe
