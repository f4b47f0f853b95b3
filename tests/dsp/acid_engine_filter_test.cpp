// The voice's ladder filter, measured on rendered audio: its response against the four-pole
// ladder it models, where the cutoff sits for a given knob, key and envelope setting, where the
// resonance turns into self-oscillation, and the filter FM.
#include "dsp/acid_engine.h"
#include "dsp/voice_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <string>

namespace mirzobaltek {
namespace {

using voiceprobe::brightness;
using voiceprobe::flatParams;
using voiceprobe::makeEngine;
using voiceprobe::measuredHz;
using voiceprobe::render;
using voiceprobe::rms;
using voiceprobe::samplesOf;
using voiceprobe::Signal;
using voiceprobe::toneAmplitude;

constexpr double kPi = 3.14159265358979323846;
const double kRates[] = {44100.0, 48000.0, 96000.0};

// Three poles at the cutoff and the first one 1.8333 times higher (both within 0.45 of the
// rate), each a one-pole low-pass taken through the bilinear transform with its own corner
// matched, in a loop with feedback k.
std::complex<double> ladderResponse(double hz, double cutoffHz, double k, double rate) {
    const double limit = 0.45 * rate;
    const double fA = std::min(std::max(cutoffHz, 20.0), limit);
    const double fB = std::min(1.8333334 * fA, limit);
    const auto pole = [&](double corner) {
        return 1.0 /
               std::complex<double>(1.0, std::tan(kPi * hz / rate) / std::tan(kPi * corner / rate));
    };
    const std::complex<double> open = pole(fB) * std::pow(pole(fA), 3);
    return open / (1.0 + k * open);
}

// A quiet oscillator keeps the saturator in the feedback path on its linear part, so each
// partial of the ramp comes out scaled by the ladder's response at its frequency; the same
// voice with the filter wide open gives the partials to divide by.
TEST(AcidEngineFilter, PartialsFollowTheLadderResponseAtTheRestingCutoff) {
    struct Case {
        const char* what;
        std::int16_t key;
        float cutoffHz, resonance, resRange, tracking, envMod, envBiasOct;
        double restingHz; // where the cutoff rests once the envelope has died away
    };
    const Case cases[] = {
        {"no resonance", 45, 500.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.5f, 500.0},
        {"half resonance", 45, 500.0f, 0.5f, 1.0f, 0.0f, 0.0f, 1.5f, 500.0},
        {"full resonance", 45, 500.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.5f, 500.0},
        {"wider range", 45, 1000.0f, 0.6f, 1.5f, 0.0f, 0.0f, 1.5f, 1000.0},
        {"key tracking", 57, 500.0f, 0.5f, 1.0f, 1.0f, 0.0f, 1.5f, 500.0 * std::exp2(-3.0 / 12.0)},
        {"double tracking", 33, 800.0f, 0.3f, 1.0f, 2.0f, 0.0f, 1.5f,
         800.0 * std::exp2(-54.0 / 12.0)},
        {"env mod lowers the rest", 45, 2000.0f, 0.5f, 1.0f, 0.0f, 1.0f, 2.0f, 500.0},
        {"env bias", 45, 2000.0f, 0.0f, 1.0f, 0.0f, 0.5f, 3.0f, 2000.0 * std::exp2(-1.5)},
    };
    for (double rate : kRates) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(int(rate)));
            EngineParams open = flatParams();
            open.overdriveGain = 0.01f;
            open.volumeGain = 20.0f;
            open.decaySec = 0.03f;
            EngineParams p = open;
            p.cutoffHz = c.cutoffHz;
            p.resonance = c.resonance;
            p.resRange = c.resRange;
            p.tracking = c.tracking;
            p.envMod = c.envMod;
            p.envBiasOct = c.envBiasOct;

            Signal out[2];
            for (int i = 0; i < 2; ++i) {
                AcidEngine e = makeEngine(i == 0 ? open : p, rate);
                e.noteOnStep(c.key, false, false);
                out[i] = render(e, samplesOf(0.5, rate));
            }
            const std::size_t n = samplesOf(0.3, rate);
            const std::size_t from = out[0].size() - n;
            const double f0 = AcidEngine::keyHz(c.key);
            const double k = 4.15 * c.resonance * c.resRange;
            for (int h = 1; h <= 16; ++h) {
                const double hz = h * f0;
                const double want = std::abs(ladderResponse(hz, c.restingHz, k, rate) /
                                             ladderResponse(hz, 1e9, 0.0, rate));
                if (want < 1e-3) continue;
                const double got = toneAmplitude(out[1], from, n, hz, rate) /
                                   toneAmplitude(out[0], from, n, hz, rate);
                EXPECT_NEAR(20.0 * std::log10(got / want), 0.0, 0.05) << "partial " << h;
            }
        }
    }
}

// The top of Resonance stops just short of self-oscillation; Res Range beyond 100 % crosses
// into it, at the frequency where the four poles turn the phase by half a cycle, and the
// saturator in the loop holds it there: harder with Ladder down, softer with it up.
TEST(AcidEngineFilter, FullResonanceRingsOutAndAWiderRangeSelfOscillates) {
    for (double rate : kRates) {
        double held[3] = {};
        const float ladders[] = {0.0f, 1.0f, 2.0f};
        for (float resRange : {1.0f, 1.2f}) {
            for (int l = 0; l < 3; ++l) {
                SCOPED_TRACE("rate " + std::to_string(int(rate)) + " range " +
                             std::to_string(resRange) + " ladder " + std::to_string(ladders[l]));
                EngineParams p = flatParams(500.0f);
                p.resonance = 1.0f;
                p.resRange = resRange;
                p.ladder = ladders[l];
                p.volumeGain = 0.1f;
                AcidEngine e = makeEngine(p, rate);
                e.noteOnStep(45, false, false);
                render(e, samplesOf(0.1, rate));
                // Silence the oscillator and let the ladder ring on by itself.
                p.overdriveGain = 0.0f;
                e.setParams(p);
                const Signal ring = render(e, samplesOf(1.0, rate));
                const std::size_t from = ring.size() - samplesOf(0.1, rate);
                const double level = rms(ring, from, ring.size());
                if (resRange <= 1.0f) {
                    EXPECT_LT(level, 1e-6);
                    continue;
                }
                held[l] = level;
                EXPECT_GT(level, 1e-3);
                // 3 atan(w) + atan(w / 1.8333) = pi at w = 1.159 for a 500 Hz cutoff.
                EXPECT_NEAR(measuredHz(ring, from, ring.size(), rate), 1.159 * 500.0, 6.0);
            }
        }
        EXPECT_GT(held[0], held[1]);
        EXPECT_GT(held[1], held[2]);
    }
}

// Filter FM moves the cutoff with the voice's own output, sample by sample: a vanishing depth
// sounds like none (the per-sample coefficients are the per-sub-block ones), and more depth
// opens the filter further on the loud half of each cycle.
TEST(AcidEngineFilter, FilterFmBrightensWithDepth) {
    const double rate = 48000.0;
    const float depths[] = {0.0f, 1e-6f, 0.3f, 1.0f};
    Signal out[4];
    for (int i = 0; i < 4; ++i) {
        EngineParams p = flatParams(300.0f);
        p.resonance = 0.8f;
        p.filterFm = depths[i];
        AcidEngine e = makeEngine(p, rate);
        e.noteOnStep(45, false, false);
        out[i] = render(e, samplesOf(0.5, rate));
    }
    const std::size_t from = samplesOf(0.2, rate), to = out[0].size();
    for (std::size_t i = 0; i < to; ++i)
        ASSERT_NEAR(out[1][i], out[0][i], 1e-4f) << i;
    EXPECT_GT(brightness(out[2], from, to), 1.1 * brightness(out[0], from, to));
    EXPECT_GT(brightness(out[3], from, to), 1.1 * brightness(out[2], from, to));
}

} // namespace
} // namespace mirzobaltek
