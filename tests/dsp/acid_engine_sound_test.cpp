// What the voice sounds like, measured on rendered audio: pitch, envelopes, waveform levels,
// aliasing, glide, attack, accent, choke, limits and determinism.
#include "dsp/acid_engine.h"
#include "dsp/voice_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace mirzobaltek {
namespace {

using voiceprobe::brightness;
using voiceprobe::flatParams;
using voiceprobe::makeEngine;
using voiceprobe::measuredHz;
using voiceprobe::render;
using voiceprobe::risingCrossings;
using voiceprobe::rms;
using voiceprobe::samplesOf;
using voiceprobe::Signal;
using voiceprobe::toneAmplitude;

// Returns the largest absolute sample in [from, to) as a double, or 0 when the range is empty.
double maxAbs(const Signal& x, std::size_t from, std::size_t to) {
    double m = 0.0;
    for (std::size_t i = from; i < to; ++i)
        m = std::max(m, double(std::fabs(x[i])));
    return m;
}

// Rates shared by the tests below that run at every rate.
const double kRates[] = {44100.0, 48000.0, 96000.0};

TEST(AcidEngineSound, HeldNotePitchMatchesKey) {
    struct Case {
        std::int16_t key;
        float tuningCents;
    };
    const Case cases[] = {{28, 0.0f}, {45, 0.0f},   {69, 0.0f},
                          {88, 0.0f}, {45, 100.0f}, {57, -37.0f}};
    for (double rate : kRates) {
        for (const Case& c : cases) {
            // The expected pitch is the key's frequency shifted by the tuning, for example key 45
            // at +100 cents is keyHz(45) × 2^(1/12). The first 0.1 s is skipped, and the measured
            // frequency must be within 0.01 % of it.
            const float expected = AcidEngine::keyHz(c.key) * std::exp2(c.tuningCents / 1200.0f);
            // The cutoff sits on the fundamental so each period crosses zero once.
            EngineParams p = flatParams(expected);
            p.tuningCents = c.tuningCents;
            AcidEngine e = makeEngine(p, rate);
            e.noteOn(0, 0, c.key, -1, 0.5);
            const Signal out = render(e, samplesOf(0.6, rate));
            const double hz = measuredHz(out, samplesOf(0.1, rate), out.size(), rate);
            EXPECT_NEAR(hz / expected, 1.0, 1e-4) << "rate " << rate << " key " << c.key;
        }
    }
}

TEST(AcidEngineSound, FilterEnvelopeIsAtATenthAfterOneDecayTime) {
    struct Case {
        float decaySec;
        float accDecaySec;
        bool accent;
    };
    // The last two rows share decaySec 0.6 but differ in accDecaySec, so an accented note has to
    // follow accDecaySec alone.
    const Case cases[] = {
        {0.6f, 0.2f, false}, {0.05f, 0.2f, false}, {0.6f, 0.2f, true}, {0.6f, 1.5f, true}};
    for (double rate : kRates) {
        for (const Case& c : cases) {
            EngineParams p;
            p.decaySec = c.decaySec;
            p.accDecaySec = c.accDecaySec;
            AcidEngine e = makeEngine(p, rate);
            e.noteOnStep(45, c.accent, false);
            // The filter envelope must be at 0.1 (±0.001) after exactly one decay time, so a decay
            // time is the time to fall to a tenth.
            render(e, samplesOf(c.accent ? c.accDecaySec : c.decaySec, rate));
            EXPECT_NEAR(e.status().filterEnv, 0.1f, 0.001f)
                << "rate " << rate << " decay " << c.decaySec;
        }
    }
}

TEST(AcidEngineSound, AmplifierFallsToATenthInAmpDecay) {
    for (double rate : {44100.0, 96000.0}) {
        for (float decay : {3.4527f, 0.5f}) {
            EngineParams p = flatParams();
            p.ampSustain = 0.0f;
            p.ampDecaySec = decay;
            AcidEngine e = makeEngine(p, rate);
            e.noteOn(0, 0, 45, -1, 0.5);
            // With sustain at 0, the RMS of a 20 ms window taken one decay time after 50 ms must
            // be a tenth of the window at 50 ms.
            const std::size_t t0 = samplesOf(0.05, rate), win = samplesOf(0.02, rate);
            const std::size_t t1 = t0 + samplesOf(decay, rate);
            const Signal out = render(e, t1 + win);
            const double ratio = rms(out, t1, t1 + win) / rms(out, t0, t0 + win);
            // The decay coefficient is single precision; at 96 kHz its rounding alone moves the
            // level after 3.45 s by about 1.5 %.
            EXPECT_NEAR(ratio, 0.1, 0.003) << "rate " << rate << " decay " << decay;
        }
    }
}

TEST(AcidEngineSound, SquareEntersTheFilterAtSixThirteenthsOfTheRamp) {
    // Fundamental of a +-1 ramp is 2/pi, of a +-a square 4a/pi; with a = 6/13 the ratio is
    // 12/13. The path after the oscillator is linear here, so the ratio survives it.
    for (double rate : kRates) {
        float fundamental[2] = {};
        for (int wave : {0, 1}) {
            EngineParams p = flatParams();
            p.waveform = static_cast<Waveform>(wave);
            AcidEngine e = makeEngine(p, rate);
            e.noteOn(0, 0, 45, -1, 0.5);
            const Signal out = render(e, samplesOf(0.5, rate));
            const std::size_t n = samplesOf(0.3, rate);
            // Key 45 sounds at 110 Hz. The fundamental is measured over the last 0.3 s of 0.5 s;
            // waveform index 0 is the ramp and 1 is the square.
            fundamental[wave] = float(toneAmplitude(out, out.size() - n, n, 110.0, rate));
        }
        EXPECT_NEAR(fundamental[1] / fundamental[0], 12.0 / 13.0, 0.005) << "rate " << rate;
    }
}

TEST(AcidEngineSound, DroopTiltsOnlyTheSquare) {
    const double rate = 48000.0;
    double level[2][2] = {}; // [waveform][droop on]
    for (int wave : {0, 1}) {
        for (int droopOn : {0, 1}) {
            EngineParams p = flatParams();
            p.waveform = static_cast<Waveform>(wave);
            p.droopHz = droopOn ? 25.0f : 0.0f;
            AcidEngine e = makeEngine(p, rate);
            e.noteOn(0, 0, 33, -1, 0.5);
            const Signal out = render(e, samplesOf(0.5, rate));
            const std::size_t n = samplesOf(0.3, rate);
            level[wave][droopOn] = toneAmplitude(out, out.size() - n, n, 55.0, rate);
        }
    }
    // At key 33 (55 Hz), droop at 25 Hz must leave the ramp exactly unchanged and scale only the
    // square.
    EXPECT_DOUBLE_EQ(level[0][1], level[0][0]);
    // A one-pole high-pass at 25 Hz passes 55 Hz at about 55 / hypot(55, 25).
    EXPECT_NEAR(level[1][1] / level[1][0], 55.0 / std::hypot(55.0, 25.0), 0.01);
}

TEST(AcidEngineSound, BandLimitedRampAliasesFarLessThanANaiveOne) {
    for (double rate : {44100.0, 48000.0}) {
        // Key 100 is high enough that many harmonics lie above Nyquist and fold back.
        const std::int16_t key = 100;
        EngineParams p = flatParams();
        AcidEngine e = makeEngine(p, rate);
        e.noteOn(0, 0, key, -1, 0.5);
        const std::size_t n = 16384;
        const Signal out = render(e, samplesOf(0.1, rate) + n);
        const std::size_t from = out.size() - n;

        // A naive ramp at the same pitch, falling from 1 to -1 and wrapping once per period,
        // serves as the reference.
        const float dt = AcidEngine::keyHz(key) / float(rate);
        Signal naive(out.size());
        float t = 0.0f;
        for (float& s : naive) {
            t += dt;
            if (t >= 1.0f) t -= 1.0f;
            s = 1.0f - 2.0f * t;
        }

        // Harmonics folding back below 5 kHz, where the voice's filters are still flat.
        const double f0 = AcidEngine::keyHz(key);
        double voiceAlias = 0.0, naiveAlias = 0.0;
        for (int h = 2; h < 400; ++h) {
            // Each harmonic h is folded into 0..rate/2. For example, at 48 kHz a harmonic at 30
            // kHz lands on 18 kHz.
            double f = std::fmod(h * f0, rate);
            if (f > rate / 2) f = rate - f;
            const double nearestHarmonic = std::round(f / f0) * f0;
            // Folded tones within 60 Hz of a real harmonic are skipped, since the tone's own
            // energy would count as alias there.
            if (f < 100.0 || f > 5000.0 || std::fabs(f - nearestHarmonic) < 60.0) continue;
            voiceAlias += std::pow(toneAmplitude(out, from, n, f, rate), 2.0);
            naiveAlias += std::pow(toneAmplitude(naive, from, n, f, rate), 2.0);
        }
        const double voiceRef = toneAmplitude(out, from, n, f0, rate);
        const double naiveRef = toneAmplitude(naive, from, n, f0, rate);
        // Alias power relative to fundamental power is compared in dB, and the voice must beat the
        // naive ramp by more than 25 dB.
        const double improvementDb = 10.0 * std::log10((naiveAlias / (naiveRef * naiveRef)) /
                                                       (voiceAlias / (voiceRef * voiceRef)));
        EXPECT_GT(improvementDb, 25.0) << "rate " << rate;
    }
}

TEST(AcidEngineSound, GlideTimeConstant) {
    for (double rate : {44100.0, 96000.0}) {
        for (float slide : {0.06f, 0.2f}) {
            EngineParams p;
            p.slideSec = slide;
            AcidEngine e = makeEngine(p, rate);
            e.noteOn(0, 0, 45, -1, 0.5);
            render(e, samplesOf(0.2, rate));
            const float from = e.status().currentHz;
            e.noteOn(0, 0, 57, -1, 0.5);
            render(e, samplesOf(slide, rate));
            // The fraction of the pitch step still left after slideSec must be e^-1, so slideSec
            // acts as the time constant of an exponential approach.
            const float left =
                (e.status().targetHz - e.status().currentHz) / (e.status().targetHz - from);
            EXPECT_NEAR(left, std::exp(-1.0f), 0.003f) << "rate " << rate << " slide " << slide;
        }
    }
}

TEST(AcidEngineSound, ZeroSlideJumpsToTheNewPitch) {
    const double rate = 48000.0;
    EngineParams p = flatParams(220.0f);
    p.slideSec = 0.0f;
    AcidEngine e = makeEngine(p, rate);
    e.noteOn(0, 0, 45, -1, 0.5);
    render(e, samplesOf(0.1, rate));
    e.noteOn(0, 0, 57, -1, 0.5);
    // With slide 0, one sample is enough for the current pitch to reach key 57's target, and the
    // output then measures 220 Hz.
    render(e, 1);
    EXPECT_EQ(e.status().currentHz, e.status().targetHz);
    const Signal out = render(e, samplesOf(0.2, rate));
    EXPECT_NEAR(measuredHz(out, samplesOf(0.02, rate), out.size(), rate), 220.0, 0.1);
}

TEST(AcidEngineSound, AttackTimes) {
    struct Case {
        float softAttackSec;
        bool accent;
        bool instant;
    };
    const Case cases[] = {{0.0f, false, true},
                          {0.0022f, false, false},
                          {0.01f, false, false},
                          {0.0f, true, false}}; // an accent always takes 2.2 ms
    for (double rate : kRates) {
        for (const Case& c : cases) {
            EngineParams p = flatParams();
            p.softAttackSec = c.softAttackSec;
            AcidEngine e = makeEngine(p, rate);
            e.noteOnStep(45, c.accent, false);
            const Signal out = render(e, samplesOf(0.05, rate));
            // Compares the peak in the first 0.3 ms with the settled peak after 20 ms: an instant
            // attack is above 80 % at once, and a soft one is under 30 %.
            const double early = maxAbs(out, 0, samplesOf(0.0003, rate));
            const double settled = maxAbs(out, samplesOf(0.02, rate), out.size());
            if (c.instant) {
                EXPECT_GT(early / settled, 0.8) << "rate " << rate;
            } else {
                EXPECT_LT(early / settled, 0.3) << "rate " << rate << " attack " << c.softAttackSec;
            }
        }
    }
}

TEST(AcidEngineSound, AccentIsLouderBrighterAndShorter) {
    const double rate = 48000.0;
    Signal out[2];
    EngineParams p;
    p.distMix = 0.0f; // the drive stage evens out levels on purpose
    for (int accent : {0, 1}) {
        AcidEngine e = makeEngine(p, rate);
        e.noteOnStep(45, accent != 0, false);
        out[accent] = render(e, samplesOf(0.5, rate));
    }
    // Windows at 5 to 35 ms and at 300 to 330 ms. Early on, the accent must be 1.3 times louder
    // and 1.5 times brighter; late, it must be darker.
    const std::size_t a = samplesOf(0.005, rate), b = samplesOf(0.035, rate);
    const std::size_t c = samplesOf(0.3, rate), d = samplesOf(0.33, rate);
    EXPECT_GT(rms(out[1], a, b), 1.3 * rms(out[0], a, b));
    EXPECT_GT(brightness(out[1], a, b), 1.5 * brightness(out[0], a, b));
    // The accented filter envelope has closed by 300 ms; the plain one is still open.
    EXPECT_LT(brightness(out[1], c, d), brightness(out[0], c, d));
}

// The wheel switches the vibrato at the note start; it then waits for Vib Delay and fades in.
TEST(AcidEngineSound, VibratoFollowsTheModWheelAfterItsDelay) {
    struct Case {
        float wheel;
        float delaySec;
        double fromSec, toSec; // where the pitch is measured
        float expectedCents;   // peak deviation
    };
    // The first row sits below the wheel threshold. The last two rows measure before and after a
    // 0.3 s delay.
    const Case cases[] = {
        {0.01f, 0.0f, 0.2, 1.0, 0.0f},
        {0.02f, 0.0f, 0.2, 1.0, 40.0f},
        {0.02f, 0.3f, 0.05, 0.3, 0.0f},
        {0.02f, 0.3f, 0.4, 1.0, 40.0f},
    };
    for (const Case& c : cases) {
        const double rate = 48000.0;
        EngineParams p = flatParams(110.0f);
        p.vibDepthCents = 40.0f;
        p.vibDelaySec = c.delaySec;
        AcidEngine e = makeEngine(p, rate);
        e.setModWheel(c.wheel);
        e.noteOn(0, 0, 45, -1, 0.5);
        const Signal out = render(e, samplesOf(c.toSec, rate));
        const std::vector<double> x = risingCrossings(out, samplesOf(c.fromSec, rate), out.size());
        double lo = 1e9, hi = 0.0;
        // Each interval between rising crossings gives one period's frequency. Half the
        // lowest-to-highest ratio in cents is the peak deviation, for example 40 cents.
        for (std::size_t i = 1; i < x.size(); ++i) {
            const double hz = rate / (x[i] - x[i - 1]);
            lo = std::min(lo, hz);
            hi = std::max(hi, hz);
        }
        const double spreadCents = 1200.0 * std::log2(hi / lo) / 2.0;
        EXPECT_NEAR(spreadCents, c.expectedCents, 3.0)
            << "wheel " << c.wheel << " delay " << c.delaySec << " from " << c.fromSec;
    }
}

TEST(AcidEngineSound, ChokeStopsTheToneWithinTheBlock) {
    const double rate = 48000.0;
    for (bool choke : {false, true}) {
        AcidEngine e = makeEngine(EngineParams{}, rate);
        e.noteOn(0, 0, 45, 3, 0.5);
        const Signal before = render(e, samplesOf(0.1, rate));
        if (choke) {
            e.choke(0, 0, 45, 3);
        } else {
            e.noteOff(0, 0, 45, 3);
        }
        // One 512-sample block right after the release or the choke.
        const Signal after = render(e, 512, 512);
        // What a choke leaves is only the DC blocker settling: one smooth, monotonic decay.
        bool oscillates = false;
        // From sample 17 on, any rise in magnitude counts as ringing. A plain release must still
        // ring, while a choke may only decay.
        for (std::size_t i = 17; i < after.size(); ++i) {
            if (std::fabs(after[i]) > std::fabs(after[i - 1]) + 1e-7f) oscillates = true;
        }
        EXPECT_EQ(oscillates, !choke);
        EXPECT_EQ(e.isSilent(), choke);
        if (choke) {
            // The choked tail must also stay under a quarter of the peak reached before the choke.
            EXPECT_LT(maxAbs(after, 16, 512), 0.25 * maxAbs(before, 0, before.size()));
        }
    }
}

// A choke only silences the amplifier when it leaves nothing held; choking the newer of two keys
// falls back to the older one at full level. A slow attack would show any restart.
TEST(AcidEngineSound, ChokeOfOneOfTwoKeysKeepsTheToneGoing) {
    const double rate = 48000.0;
    EngineParams p = flatParams(2000.0f);
    p.softAttackSec = 0.03f;
    AcidEngine e = makeEngine(p, rate);
    e.noteOn(0, 0, 45, 1, 0.5);
    // Key 45 is held twice, with ids 1 and 2. Choking id 2 leaves id 1 held, so 20 ms of output
    // afterwards must match the last 20 ms before it within 5 %.
    e.noteOn(0, 0, 45, 2, 0.5);
    const Signal before = render(e, samplesOf(0.3, rate));
    e.choke(0, 0, 45, 2);
    const Signal after = render(e, samplesOf(0.02, rate));
    const double was = rms(before, before.size() - after.size(), before.size());
    EXPECT_NEAR(rms(after, 0, after.size()) / was, 1.0, 0.05);
    EXPECT_FALSE(e.isSilent());
}

TEST(AcidEngineSound, OutputStaysInsideUnitRangeWithoutOffset) {
    struct Case {
        DriveModel distType;
        float distBias;
    };
    const Case cases[] = {{DriveModel::SoftClip, 0.0f},
                          {DriveModel::Rectifier, 1.0f},
                          {DriveModel::Rectifier, -1.0f},
                          {DriveModel::Fuzz, 1.0f},
                          {DriveModel::Lead, 0.5f}};
    const double rate = 48000.0;
    for (const Case& c : cases) {
        EngineParams p;
        // Extreme gain, resonance and drive with the accent held. Every sample must still lie in
        // [-1, 1].
        p.volumeGain = 10.0f;
        p.resonance = 1.0f;
        p.overdriveGain = 4.0f;
        p.drive = 1.0f;
        p.distType = c.distType;
        p.distBias = c.distBias;
        p.ampSustain = 1.0f;
        p.accentHold = true;
        AcidEngine e = makeEngine(p, rate);
        e.noteOn(0, 0, 33, -1, 1.0);
        const Signal out = render(e, samplesOf(2.0, rate));
        for (float s : out)
            ASSERT_TRUE(s >= -1.0f && s <= 1.0f) << "model " << static_cast<int>(c.distType);

        // Quiet enough to stay clear of the limit, the mean settles at zero.
        p.volumeGain = 0.05f;
        AcidEngine quiet = makeEngine(p, rate);
        quiet.noteOn(0, 0, 33, -1, 1.0);
        const Signal q = render(quiet, samplesOf(2.0, rate));
        double mean = 0.0;
        // The mean of the second second must be under 1 % of the RMS there.
        const std::size_t from = samplesOf(1.0, rate);
        for (std::size_t i = from; i < q.size(); ++i)
            mean += q[i];
        mean /= double(q.size() - from);
        EXPECT_LT(std::fabs(mean), 0.01 * rms(q, from, q.size()))
            << "model " << static_cast<int>(c.distType);
    }
}

TEST(AcidEngineSound, MufflerLimitsPeaks) {
    struct Case {
        Muffler muffler;
        double ceiling; // half the peak-to-peak swing before the volume, plus the DC blocker's
                        // ripple
    };
    const Case cases[] = {{Muffler::Soft, 0.9 * 1.236715 + 0.05},
                          {Muffler::Hard, 0.44 * 2.108037 + 0.05}};
    const double rate = 48000.0;
    const float volume = 0.2f;
    // A hot ladder output straight into the muffler, at a pitch where the DC blocker's ripple
    // is small.
    auto peak = [rate, volume](Muffler muffler) {
        EngineParams p;
        p.muffler = muffler;
        p.volumeGain = volume;
        p.distMix = 0.0f;
        p.overdriveGain = 4.0f;
        p.resonance = 0.9f;
        p.ampSustain = 1.0f;
        p.accentHold = true;
        AcidEngine e = makeEngine(p, rate);
        e.noteOn(0, 0, 57, -1, 1.0);
        const Signal out = render(e, samplesOf(1.0, rate));
        // Half the swing: the DC blocker moves a clipped, lopsided wave off centre.
        const auto [lo, hi] = std::minmax_element(out.begin(), out.end());
        // The swing is divided by the volume, giving the level before the volume stage.
        return 0.5 * double(*hi - *lo) / volume;
    };
    // Without the muffler the level exceeds 1.5. Each mode must stay under its ceiling and below
    // that open level.
    const double open = peak(Muffler::Off);
    EXPECT_GT(open, 1.5);
    for (const Case& c : cases) {
        const double limited = peak(c.muffler);
        EXPECT_LT(limited, c.ceiling) << "muffler " << static_cast<int>(c.muffler);
        EXPECT_LT(limited, open) << "muffler " << static_cast<int>(c.muffler);
    }
}

TEST(AcidEngineSound, SettingsThatMustNotChangeTheSound) {
    struct Case {
        const char* what;
        double rate;
        EngineParams a, b;
        std::int16_t keyA, keyB;
    };
    // Builds parameters with envMod 0 and ampSustain 0.5, then applies the case's change.
    auto with = [](auto change) {
        EngineParams p;
        p.envMod = 0.0f;
        p.ampSustain = 0.5f;
        change(p);
        return p;
    };
    // Each pair must render identical samples: a cutoff clamped to 20 Hz or 21600 Hz (0.45 ×
    // 48000), two pitches both beyond the limits named in the label, a drive model and amount that
    // do nothing at mix 0, droop on the ramp, and vibrato rate at depth 0.
    const Case cases[] = {
        {"cutoff below 20 Hz", 48000.0, with([](EngineParams& p) { p.cutoffHz = 5.0f; }),
         with([](EngineParams& p) { p.cutoffHz = 20.0f; }), 45, 45},
        {"cutoff above 0.45 sr", 48000.0, with([](EngineParams& p) { p.cutoffHz = 40000.0f; }),
         with([](EngineParams& p) { p.cutoffHz = 21600.0f; }), 45, 45},
        {"pitch above 0.45 sr", 22050.0, with([](EngineParams&) {}), with([](EngineParams&) {}),
         127, 126},
        {"pitch below 8 Hz", 48000.0, with([](EngineParams& p) { p.tuningCents = -700.0f; }),
         with([](EngineParams& p) { p.tuningCents = -600.0f; }), 0, 0},
        {"drive mix 0", 48000.0, with([](EngineParams& p) {
             p.distMix = 0.0f;
             p.distType = DriveModel::Lead;
             p.drive = 1.0f;
         }),
         with([](EngineParams& p) {
             p.distMix = 0.0f;
             p.distType = DriveModel::ValveStack;
             p.drive = 0.0f;
         }),
         45, 45},
        {"droop on the ramp", 48000.0, with([](EngineParams& p) { p.droopHz = 200.0f; }),
         with([](EngineParams& p) { p.droopHz = 1.0f; }), 45, 45},
        {"vibrato depth 0", 48000.0, with([](EngineParams& p) { p.vibDepthCents = 0.0f; }),
         with([](EngineParams& p) {
             p.vibDepthCents = 0.0f;
             p.vibRateHz = 2.0f;
         }),
         45, 45},
    };
    for (const Case& c : cases) {
        Signal out[2];
        for (int i = 0; i < 2; ++i) {
            AcidEngine e = makeEngine(i == 0 ? c.a : c.b, c.rate);
            // Both notes are played as slid steps without accent.
            e.noteOnStep(i == 0 ? c.keyA : c.keyB, false, true);
            out[i] = render(e, samplesOf(0.3, c.rate));
        }
        EXPECT_EQ(out[0], out[1]) << c.what;
    }
}

TEST(AcidEngineSound, RendersFromResetAreIdentical) {
    for (float drift : {0.0f, 0.7f}) {
        EngineParams p;
        p.drift = drift;
        p.filterFm = 0.3f;
        // Mixes noteOn, an accented slid step and wildcard noteOffs over blocks of 100, 37 and
        // 512, so identical output also shows independence from block size.
        auto play = [&p](AcidEngine& e) {
            e.noteOn(0, 0, 45, 1, 0.9);
            Signal out = render(e, 9000, 100);
            e.noteOn(0, 0, 52, 2, 0.2);
            e.noteOnStep(40, true, true);
            Signal more = render(e, 30000, 37);
            out.insert(out.end(), more.begin(), more.end());
            e.noteOff(0, 0, -1, 2);
            e.noteOff(0, 0, 40, -1);
            more = render(e, 9000, 512);
            out.insert(out.end(), more.begin(), more.end());
            return out;
        };
        AcidEngine e1 = makeEngine(p, 48000.0);
        AcidEngine e2 = makeEngine(p, 48000.0);
        const Signal first = play(e1);
        EXPECT_EQ(first, play(e2)) << "drift " << drift;
        // After reset, the same engine must replay the first render sample for sample, drift
        // included.
        e1.reset();
        EXPECT_EQ(first, play(e1)) << "drift " << drift;

        // With drift at 0.7, the output must differ from a drift-free engine, so the check above
        // is not passing only because drift does nothing.
        if (drift > 0.0f) {
            p.drift = 0.0f;
            AcidEngine steady = makeEngine(p, 48000.0);
            EXPECT_NE(first, play(steady)) << "drift must move the pitch";
        }
    }
}

} // namespace
} // namespace mirzobaltek
