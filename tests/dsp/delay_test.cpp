#include "dsp/delay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace mirzobaltek {
namespace {

constexpr double kRates[] = {44100.0, 48000.0, 96000.0};

struct Stereo {
    std::vector<float> left;
    std::vector<float> right;
};

Stereo impulse(std::size_t n, float left, float right) {
    Stereo s{std::vector<float>(n, 0.0f), std::vector<float>(n, 0.0f)};
    s.left[0] = left;
    s.right[0] = right;
    return s;
}

// Runs the stage over the buffers in blocks of `block` frames.
void run(DelayStage& d, Stereo& s, std::uint32_t block = 256) {
    const std::size_t n = s.left.size();
    for (std::size_t at = 0; at < n; at += block) {
        const auto frames = static_cast<std::uint32_t>(std::min<std::size_t>(block, n - at));
        d.process(s.left.data() + at, s.right.data() + at, frames);
    }
}

std::size_t loudest(const std::vector<float>& v) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < v.size(); ++i) {
        if (std::fabs(v[i]) > std::fabs(v[best])) best = i;
    }
    return best;
}

float peakAbs(const std::vector<float>& v, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    float p = 0.0f;
    for (std::size_t i = from; i < std::min(to, v.size()); ++i)
        p = std::max(p, std::fabs(v[i]));
    return p;
}

DelayStage prepared(double rate) {
    DelayStage d;
    d.prepare(rate);
    return d;
}

class DelayStageRates : public ::testing::TestWithParam<double> {
protected:
    double rate() const { return GetParam(); }
    std::size_t at(double seconds) const {
        return static_cast<std::size_t>(std::lround(seconds * rate()));
    }
};

// Echo positions per routing for a left-only impulse at 300 ms, no feedback, mix 1.
TEST_P(DelayStageRates, EchoesLandOnTheirExactSamples) {
    struct Case {
        DelayRouting mode;
        double firstLeft;  // seconds, 0 for none
        double firstRight; // seconds, 0 for none
    };
    const Case cases[] = {
        {DelayRouting::Mono, 0.3, 0.3},
        {DelayRouting::Stereo, 0.3, 0.0},
        {DelayRouting::PingPong, 0.3, 0.6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(static_cast<int>(c.mode)));
        DelayStage d = prepared(rate());
        d.setParams(true, c.mode, 0.3f, 0.0f, 1.0f, 1.0f);
        Stereo s = impulse(at(0.5), 0.5f, 0.0f);
        run(d, s);
        EXPECT_EQ(s.left[0], 0.0f); // mix 1 leaves no dry signal
        // Mono and Ping-Pong feed their line with the average of both inputs.
        const float level = c.mode == DelayRouting::Stereo ? 0.5f : 0.25f;
        EXPECT_EQ(loudest(s.left), at(c.firstLeft));
        EXPECT_NEAR(s.left[at(c.firstLeft)], level, level * 0.005f);
        if (c.firstRight > 0.0 && c.firstRight < 0.5) {
            EXPECT_EQ(loudest(s.right), at(c.firstRight));
        } else {
            EXPECT_EQ(peakAbs(s.right), 0.0f);
        }
    }
}

TEST_P(DelayStageRates, StereoPutsTheRightLineAtTwoThirds) {
    DelayStage d = prepared(rate());
    d.setParams(true, DelayRouting::Stereo, 0.3f, 0.0f, 1.0f, 1.0f);
    Stereo s = impulse(at(0.4), 0.5f, 0.5f);
    run(d, s);
    EXPECT_EQ(loudest(s.left), at(0.3));
    EXPECT_EQ(loudest(s.right), at(0.2));
    EXPECT_NEAR(s.right[at(0.2)], 0.5f, 0.001f);
}

// Ping-pong: the input enters the left line only, and every repeat crosses over.
TEST_P(DelayStageRates, PingPongRepeatsAlternateSides) {
    DelayStage d = prepared(rate());
    d.setParams(true, DelayRouting::PingPong, 0.1f, 0.5f, 1.0f, 1.0f);
    Stereo s = impulse(at(0.45), 0.4f, 0.4f);
    run(d, s);
    const float expected[] = {0.4f, 0.2f, 0.1f, 0.05f};
    for (int k = 0; k < 4; ++k) {
        const std::size_t n = at(0.1 * (k + 1));
        const std::vector<float>& hot = k % 2 == 0 ? s.left : s.right;
        const std::vector<float>& cold = k % 2 == 0 ? s.right : s.left;
        EXPECT_NEAR(hot[n], expected[k], expected[k] * 0.003f) << "repeat " << k;
        EXPECT_EQ(cold[n], 0.0f) << "repeat " << k;
    }
}

TEST_P(DelayStageRates, ZeroTimeIsOneSample) {
    for (float t : {0.0f, -1.0f, 0.5f / static_cast<float>(rate())}) {
        DelayStage d = prepared(rate());
        d.setParams(true, DelayRouting::Stereo, t, 0.0f, 1.0f, 1.0f);
        Stereo s = impulse(64, 0.5f, 0.5f);
        run(d, s);
        EXPECT_EQ(s.left[0], 0.0f);
        EXPECT_FLOAT_EQ(s.left[1], 0.5f) << t;
        EXPECT_FLOAT_EQ(s.right[1], 0.5f) << t;
        EXPECT_EQ(peakAbs(s.left, 2), 0.0f) << t;
    }
}

// Three seconds (a half note at 40 BPM) fits the line exactly; only longer times are limited
// to the longest usable distance, the line length minus two.
TEST_P(DelayStageRates, LongTimesFitUpToTheLineLength) {
    const std::uint32_t length = static_cast<std::uint32_t>(3.0 * rate()) + 4;
    struct Case {
        float seconds;
        std::size_t echo;
    };
    const Case cases[] = {
        {2.0f * 60.0f / 40.0f, at(3.0)},
        {4.0f, length - 2},
        {100.0f, length - 2},
    };
    for (const Case& c : cases) {
        DelayStage d = prepared(rate());
        EXPECT_EQ(d.lineLength(), length);
        d.setParams(true, DelayRouting::Stereo, c.seconds, 0.0f, 1.0f, 1.0f);
        Stereo s = impulse(c.echo + 16, 0.5f, 0.0f);
        run(d, s, 4096);
        EXPECT_EQ(loudest(s.left), c.echo) << c.seconds;
        EXPECT_NEAR(s.left[c.echo], 0.5f, 0.001f) << c.seconds;
    }
}

TEST_P(DelayStageRates, BlockSizeDoesNotChangeTheOutput) {
    std::vector<Stereo> outs;
    for (std::uint32_t block : {1u, 7u, 64u, 1024u}) {
        DelayStage d = prepared(rate());
        d.setParams(true, DelayRouting::PingPong, 0.01f, 0.9f, 0.6f, 1.5f);
        Stereo s{std::vector<float>(at(0.1)), std::vector<float>(at(0.1))};
        for (std::size_t i = 0; i < s.left.size(); ++i) {
            s.left[i] = i < 200 ? std::sin(0.05f * static_cast<float>(i)) : 0.0f;
            s.right[i] = i < 300 ? 0.3f : 0.0f;
        }
        run(d, s, block);
        outs.push_back(s);
    }
    for (const Stereo& o : outs) {
        EXPECT_EQ(o.left, outs[0].left);
        EXPECT_EQ(o.right, outs[0].right);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, DelayStageRates, ::testing::ValuesIn(kRates),
                         [](const ::testing::TestParamInfo<double>& p) {
                             return std::to_string(static_cast<int>(p.param));
                         });

// 130 % feedback: the loop clipper holds the repeats at a steady drone that never passes 1 and
// does not die away by itself.
TEST(DelayStageLoop, HighFeedbackDronesWithinBounds) {
    for (DelayRouting mode : {DelayRouting::Mono, DelayRouting::Stereo, DelayRouting::PingPong}) {
        DelayStage d = prepared(48000.0);
        d.setParams(true, mode, 0.05f, 1.3f, 1.0f, 1.0f);
        Stereo s{std::vector<float>(48000 * 8, 0.0f), std::vector<float>(48000 * 8, 0.0f)};
        for (std::size_t i = 0; i < 2400; ++i) {
            s.left[i] = 0.3f * std::sin(0.02f * static_cast<float>(i));
            s.right[i] = s.left[i];
        }
        run(d, s);
        EXPECT_LE(peakAbs(s.left), 1.0f);
        EXPECT_LE(peakAbs(s.right), 1.0f);
        EXPECT_LE(peakAbs(d.lineL), 1.0f);
        EXPECT_LE(peakAbs(d.lineR), 1.0f);
        EXPECT_GT(peakAbs(s.left, 48000 * 7), 0.5f) << static_cast<int>(mode);
        EXPECT_GT(peakAbs(s.right, 48000 * 7), 0.5f) << static_cast<int>(mode);
        EXPECT_GT(d.tailSamples, 0);
    }
}

TEST(DelayStageLoop, ClipperIsLinearToEightTenthsAndNeverReachesBeyondOne) {
    for (float x : {0.0f, 0.3f, -0.5f, 0.8f, -0.8f})
        EXPECT_EQ(DelayStage::loopClip(x), x);
    float prev = DelayStage::loopClip(0.8f);
    for (float x = 0.81f; x < 100.0f; x *= 1.05f) {
        const float y = DelayStage::loopClip(x);
        EXPECT_GE(y, prev);
        EXPECT_LE(y, 1.0f);
        EXPECT_EQ(DelayStage::loopClip(-x), -y);
        prev = y;
    }
}

// Switching off (or mix 0) fades the echoes out over the ramp, then passes the input untouched
// and freezes the lines and the write head; switched on again, the echoes fade back in where
// they left.
TEST(DelayStageBypass, KeepsTheLinesForLater) {
    const auto ramp = static_cast<std::size_t>(rampSamples(kRampSeconds, 48000.0f));
    for (bool viaMix : {false, true}) {
        DelayStage d = prepared(48000.0);
        d.setParams(true, DelayRouting::Stereo, 0.3f, 0.0f, 1.0f, 1.0f);
        Stereo first = impulse(4800, 0.5f, 0.5f); // 100 ms
        run(d, first);

        if (viaMix) {
            d.setParams(true, DelayRouting::Stereo, 0.3f, 0.0f, 0.0f, 1.0f);
        } else {
            d.setParams(false, DelayRouting::Stereo, 0.3f, 0.0f, 1.0f, 1.0f);
        }
        // Silence while the echoes fade out, then what must pass untouched.
        Stereo pass{std::vector<float>(48000, 0.0f), std::vector<float>(48000, 0.0f)};
        pass.left[ramp] = 0.25f;
        pass.right[ramp] = -0.125f;
        pass.left[ramp + 100] = 0.75f;
        const Stereo original = pass;
        run(d, pass);
        EXPECT_EQ(pass.left, original.left);
        EXPECT_EQ(pass.right, original.right);
        EXPECT_EQ(d.tailSamples, 0);

        d.setParams(true, DelayRouting::Stereo, 0.3f, 0.0f, 1.0f, 1.0f);
        Stereo again{std::vector<float>(19200, 0.0f), std::vector<float>(19200, 0.0f)};
        run(d, again);
        // 300 ms after the impulse counts only the 100 ms and the fade-out before the bypass
        // (left), and the right line's 200 ms echo arrives 100 ms less the fade-out after
        // resuming.
        EXPECT_EQ(loudest(again.left), 9600u - ramp);
        EXPECT_NEAR(again.left[9600 - ramp], 0.5f, 0.001f);
        EXPECT_EQ(loudest(again.right), 4800u - ramp);
    }
}

TEST(DelayStageBypass, ResetClearsTheEchoes) {
    DelayStage d = prepared(48000.0);
    d.setParams(true, DelayRouting::Mono, 0.01f, 0.5f, 1.0f, 1.0f);
    Stereo s = impulse(240, 0.5f, 0.5f);
    run(d, s);
    d.reset();
    EXPECT_EQ(d.tailSamples, 0);
    d.setParams(true, DelayRouting::Mono, 0.01f, 0.5f, 1.0f, 1.0f);
    Stereo after{std::vector<float>(4800, 0.0f), std::vector<float>(4800, 0.0f)};
    run(d, after);
    EXPECT_EQ(peakAbs(after.left), 0.0f);
    EXPECT_EQ(peakAbs(after.right), 0.0f);
}

// A rate that is not a positive, finite number falls back to 48 kHz rather than sizing the
// lines from it.
TEST(DelayStageRate, UnusableRatesFallBackTo48k) {
    const double inf = std::numeric_limits<double>::infinity();
    for (double rate : {0.0, -44100.0, std::nan(""), inf, -inf}) {
        DelayStage d = prepared(rate);
        EXPECT_EQ(d.lineLength(), 144004u) << rate;
        EXPECT_EQ(d.sampleRate, 48000.0) << rate;
        d.setParams(true, DelayRouting::Stereo, 0.01f, 0.0f, 1.0f, 1.0f);
        Stereo s = impulse(960, 0.5f, 0.5f);
        run(d, s);
        EXPECT_NEAR(s.left[480], 0.5f, 1e-6f) << rate;
    }
}

TEST(DelayStageBypass, UnpreparedOrMissingBuffersAreANoOp) {
    DelayStage d;
    d.setParams(true, DelayRouting::Stereo, 0.1f, 0.5f, 1.0f, 1.0f);
    std::vector<float> l(64, 0.5f);
    std::vector<float> r(64, 0.25f);
    d.process(l.data(), r.data(), 64);
    EXPECT_EQ(l, std::vector<float>(64, 0.5f));
    EXPECT_EQ(r, std::vector<float>(64, 0.25f));
    DelayStage p = prepared(48000.0);
    p.setParams(true, DelayRouting::Stereo, 0.1f, 0.5f, 1.0f, 1.0f);
    p.process(nullptr, r.data(), 64);
    p.process(l.data(), nullptr, 64);
    EXPECT_EQ(r, std::vector<float>(64, 0.25f));
    EXPECT_EQ(l, std::vector<float>(64, 0.5f));
}

// The tail is judged from what goes into the lines: it holds through the silence before the
// first echo and between echoes, ends no later than ringSamples promised even after a second of
// full-scale input, and after it ends nothing more is heard.
TEST(DelayStageTail, HoldsWhileTheLinesCanBeHeardAndEndsWithinTheRingTime) {
    struct Case {
        DelayRouting mode;
        float seconds;
        float feedback;
    };
    const std::uint32_t block = 480;
    for (double rate : kRates) {
        for (const Case& c :
             {Case{DelayRouting::Stereo, 0.5f, 0.0f}, Case{DelayRouting::PingPong, 1.5f, 0.5f},
              Case{DelayRouting::Mono, 0.2f, 0.9f}}) {
            SCOPED_TRACE(std::to_string(rate) + " Hz, feedback " + std::to_string(c.feedback));
            DelayStage d = prepared(rate);
            d.setParams(true, c.mode, c.seconds, c.feedback, 1.0f, 1.0f);
            const auto input = static_cast<std::size_t>(rate);
            Stereo loud{std::vector<float>(input), std::vector<float>(input)};
            for (std::size_t i = 0; i < input; ++i)
                loud.left[i] = loud.right[i] = i % 2 ? 1.0f : -1.0f;
            run(d, loud, block);

            std::vector<float> l(block), r(block);
            std::uint64_t after = 0;
            while (d.tailSamples > 0 && after < d.ringSamples(c.seconds, c.feedback) + block) {
                std::fill(l.begin(), l.end(), 0.0f);
                std::fill(r.begin(), r.end(), 0.0f);
                d.process(l.data(), r.data(), block);
                after += block;
            }
            EXPECT_EQ(d.tailSamples, 0);
            EXPECT_LE(after, d.ringSamples(c.seconds, c.feedback) + block);
            EXPECT_GE(after, d.lineLength()) << "the whole of both lines has to fall quiet";

            Stereo rest{std::vector<float>(input * 4, 0.0f), std::vector<float>(input * 4, 0.0f)};
            run(d, rest, block);
            EXPECT_LE(peakAbs(rest.left), DelayStage::kSilence);
            EXPECT_LE(peakAbs(rest.right), DelayStage::kSilence);
        }
    }
}

TEST(DelayStageTail, EndlessFromFullFeedbackUp) {
    DelayStage d = prepared(48000.0);
    for (float fb : {1.0f, 1.3f})
        EXPECT_EQ(d.ringSamples(0.3f, fb), DelayStage::kEndless) << fb;
    EXPECT_LT(d.ringSamples(0.3f, 0.99f), DelayStage::kEndless);
    EXPECT_LT(d.ringSamples(3.0f, 0.0f), d.ringSamples(3.0f, 0.5f));
}

// Width acts on the echoes only: a left-only echo at width w gives (L, R) = S of these levels.
TEST(DelayStageWidth, MidSideWidthOnTheEchoes) {
    struct Case {
        DelayRouting mode;
        float width;
        float left;
        float right;
    };
    const Case cases[] = {
        {DelayRouting::Stereo, 0.0f, 0.5f, 0.5f},
        {DelayRouting::Stereo, 0.5f, 0.75f, 0.25f},
        {DelayRouting::Stereo, 1.0f, 1.0f, 0.0f},
        {DelayRouting::Stereo, 2.0f, 1.0f, -1.0f / 3.0f},
        {DelayRouting::Mono, 0.0f, 1.0f, 1.0f},
        {DelayRouting::Mono, 1.0f, 1.0f, 1.0f},
        {DelayRouting::Mono, 2.0f, 2.0f / 3.0f, 2.0f / 3.0f},
    };
    for (const Case& c : cases) {
        DelayStage d = prepared(48000.0);
        d.setParams(true, c.mode, 0.01f, 0.0f, 1.0f, c.width);
        // Mono sums both inputs: feed both so its line holds the same 0.6 as the left line.
        Stereo s = impulse(960, 0.6f, c.mode == DelayRouting::Mono ? 0.6f : 0.0f);
        run(d, s);
        EXPECT_NEAR(s.left[480], DelayStage::loopClip(0.6f * c.left), 1e-5f)
            << static_cast<int>(c.mode) << " width " << c.width;
        EXPECT_NEAR(s.right[480], DelayStage::loopClip(0.6f * c.right), 1e-5f)
            << static_cast<int>(c.mode) << " width " << c.width;
    }
}

TEST(DelayStageWidth, ZeroWidthFoldsDifferentEchoesToMono) {
    DelayStage d = prepared(48000.0);
    d.setParams(true, DelayRouting::Stereo, 0.05f, 0.7f, 1.0f, 0.0f);
    Stereo s{std::vector<float>(24000), std::vector<float>(24000)};
    for (std::size_t i = 0; i < 2000; ++i) {
        s.left[i] = 0.5f * std::sin(0.01f * static_cast<float>(i));
        s.right[i] = 0.3f * std::cos(0.037f * static_cast<float>(i));
    }
    run(d, s);
    // Once the (different) inputs have stopped only the echoes remain.
    const std::vector<float> echoL(s.left.begin() + 2000, s.left.end());
    const std::vector<float> echoR(s.right.begin() + 2000, s.right.end());
    EXPECT_GT(peakAbs(echoL), 0.1f);
    EXPECT_EQ(echoL, echoR);
}

TEST(DelayStageMix, CrossfadesDryAndWet) {
    for (float mix : {0.25f, 0.5f, 1.0f}) {
        DelayStage d = prepared(48000.0);
        d.setParams(true, DelayRouting::Stereo, 0.01f, 0.0f, mix, 1.0f);
        Stereo s = impulse(960, 0.8f, 0.4f);
        run(d, s);
        EXPECT_FLOAT_EQ(s.left[0], 0.8f * (1.0f - mix));
        EXPECT_FLOAT_EQ(s.right[0], 0.4f * (1.0f - mix));
        EXPECT_NEAR(s.left[480], DelayStage::loopClip(0.8f) * mix, 1e-5f);
    }
}

// The first time after prepare is taken at once; later changes glide over about 50 ms (the
// echoes bend in pitch) and then settle exactly on the new time, long ones included.
TEST(DelayStageGlide, NewTimesGlideAndSettleExactly) {
    for (float newTime : {0.15f, 2.9f}) {
        DelayStage d = prepared(48000.0);
        d.setParams(true, DelayRouting::Stereo, 0.3f, 0.0f, 1.0f, 1.0f);
        d.setParams(true, DelayRouting::Stereo, newTime, 0.0f, 1.0f, 1.0f);
        const auto target = static_cast<std::size_t>(std::lround(newTime * 48000.0));
        Stereo s = impulse(std::max<std::size_t>(target, 14400) + 4800, 0.5f, 0.0f);
        run(d, s);
        if (newTime < 0.3f) {
            // The head is still on its way when the echo comes round.
            const std::size_t glided = loudest(s.left);
            EXPECT_GT(glided, target);
            EXPECT_LT(glided, 14400u);
        }

        // Ten seconds later the head sits on the target itself.
        Stereo idle{std::vector<float>(480000), std::vector<float>(480000)};
        run(d, idle, 4096);
        Stereo later = impulse(target + 8, 0.5f, 0.0f);
        run(d, later);
        EXPECT_EQ(loudest(later.left), target) << newTime;
        EXPECT_FLOAT_EQ(later.left[target], 0.5f) << newTime;
    }
}

} // namespace
} // namespace mirzobaltek

namespace mirzobaltek {
namespace {

// Before the first sample after prepare or reset every setting applies at once (the time, whose
// head glides, is the one setting that keeps its own rule: the first after prepare or reset
// applies at once, later ones glide).
TEST(DelayStageSmoothing, SettingsBeforeTheFirstSampleApplyAtOnce) {
    DelayStage direct = prepared(48000.0);
    direct.setParams(true, DelayRouting::PingPong, 0.05f, 0.7f, 0.6f, 1.6f);
    DelayStage changed = prepared(48000.0);
    changed.setParams(false, DelayRouting::Mono, 0.05f, 0.0f, 0.1f, 0.0f);
    changed.setParams(true, DelayRouting::PingPong, 0.05f, 0.7f, 0.6f, 1.6f);
    Stereo a = impulse(9600, 0.7f, -0.2f);
    Stereo b = a;
    run(direct, a);
    run(changed, b);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);

    changed.setParams(false, DelayRouting::Mono, 0.05f, 0.0f, 0.1f, 0.0f);
    changed.reset();
    direct.reset();
    changed.setParams(true, DelayRouting::PingPong, 0.05f, 0.7f, 0.6f, 1.6f);
    a = impulse(9600, 0.7f, -0.2f);
    b = a;
    run(direct, a);
    run(changed, b);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
}

// A call with no frames renders nothing and changes nothing: echoes still in the lines are
// still reported.
TEST(DelayStageSmoothing, ACallWithNoFramesKeepsTheTail) {
    DelayStage d = prepared(48000.0);
    d.setParams(true, DelayRouting::Stereo, 0.3f, 0.5f, 0.5f, 1.0f);
    Stereo s = impulse(4800, 0.5f, 0.5f);
    run(d, s);
    const std::int32_t tail = d.tailSamples;
    ASSERT_GT(tail, 0);
    d.setParams(true, DelayRouting::Stereo, 0.3f, 0.5f, 0.7f, 1.0f);
    d.process(s.left.data(), s.right.data(), 0);
    EXPECT_EQ(d.tailSamples, tail);
}

// A new routing crossfades from the old; one chosen during that crossfade waits for its end.
TEST(DelayStageSmoothing, ARoutingChosenDuringACrossfadeWaitsForItsEnd) {
    DelayStage d = prepared(48000.0);
    d.setParams(true, DelayRouting::Stereo, 0.05f, 0.5f, 0.5f, 1.0f);
    Stereo s = impulse(4800, 0.5f, 0.5f);
    run(d, s);
    const std::uint32_t fade = rampSamples(kCrossfadeSeconds, 48000.0f);
    std::vector<float> l(fade), r(fade);
    d.setParams(true, DelayRouting::PingPong, 0.05f, 0.5f, 0.5f, 1.0f);
    d.process(l.data(), r.data(), 10);
    EXPECT_EQ(d.activeRouting, DelayRouting::PingPong);
    EXPECT_EQ(d.leavingRouting, DelayRouting::Stereo);
    EXPECT_TRUE(d.routeFade.moving());
    d.setParams(true, DelayRouting::Mono, 0.05f, 0.5f, 0.5f, 1.0f);
    d.process(l.data(), r.data(), fade - 10);
    EXPECT_EQ(d.activeRouting, DelayRouting::PingPong) << "Mono waits";
    EXPECT_FALSE(d.routeFade.moving());
    d.process(l.data(), r.data(), 1);
    EXPECT_EQ(d.activeRouting, DelayRouting::Mono);
    EXPECT_EQ(d.leavingRouting, DelayRouting::PingPong);
    EXPECT_TRUE(d.routeFade.moving());
}

} // namespace
} // namespace mirzobaltek
