// Sleep and tail with the delay, through a host that really stops calling a sleeping plug-in:
// the echoes must sound the same as in a host that calls on regardless, and the tail the
// plug-in reports must cover them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/test_host.h"
#include "params/param_ids.h"

namespace {

using mirzobaltek::kParamCutoff, mirzobaltek::kParamDelayDiv, mirzobaltek::kParamDelayFeedback,
    mirzobaltek::kParamDelayMix, mirzobaltek::kParamDelayMode, mirzobaltek::kParamDelayOn,
    mirzobaltek::kParamDelaySync, mirzobaltek::kParamDelayTime, mirzobaltek::kParamDelayWidth;

constexpr double kRate = 48000.0;
constexpr uint32_t kBlock = 512;
constexpr uint32_t kNoteOff = 4800;
// The level below which nothing is heard.
constexpr float kHeard = 1e-5f;

struct Setting {
    clap_id id;
    double value;
};

struct DelayCase {
    const char* what;
    std::vector<Setting> settings;
    double tempo;
    bool drone;
};

struct Rendered {
    std::vector<float> left, right;
    uint32_t reportedTail = 0;
    int skipped = 0;
};

uint32_t tailOf(const mbtest::Instance& inst) {
    const auto* tail = static_cast<const clap_plugin_tail_t*>(inst.extension(CLAP_EXT_TAIL));
    return tail ? tail->get(inst.clapPlugin()) : 0;
}

Rendered play(const DelayCase& c, bool honourSleep, uint32_t frames) {
    mbtest::Module module;
    mbtest::Host host;
    mbtest::Instance inst(module, host);
    inst.activate(kRate, 1, kBlock);
    inst.honourSleep = honourSleep;
    mbtest::EventList ev;
    ev.paramValue(0, kParamDelayOn, 1.0);
    for (const Setting& s : c.settings)
        ev.paramValue(0, s.id, s.value);
    ev.noteOn(0, 45, 0.9);
    ev.noteOff(kNoteOff, 45);
    mbtest::Transport transport;
    transport.tempo = c.tempo;
    transport.playing = true;
    inst.render(frames, kBlock, &ev, nullptr, &transport);
    return {inst.left(), inst.right(), tailOf(inst), inst.skippedBlocks};
}

// Samples from the note-off to the last one heard.
int64_t measuredTail(const Rendered& r) {
    for (size_t i = r.left.size(); i-- > 0;)
        if (std::fabs(r.left[i]) > kHeard || std::fabs(r.right[i]) > kHeard)
            return static_cast<int64_t>(i + 1) - kNoteOff;
    return 0;
}

float largestDifference(const std::vector<float>& a, const std::vector<float>& b) {
    float d = 0.0f;
    for (size_t i = 0; i < a.size(); ++i)
        d = std::max(d, std::fabs(a[i] - b[i]));
    return d;
}

class SleepWithDelay : public ::testing::TestWithParam<DelayCase> {};

TEST_P(SleepWithDelay, SkippingASleepingPluginChangesNothingHeard) {
    const DelayCase& c = GetParam();
    // Long enough for the reported tail and a little more, and never shorter than 10 s.
    const Rendered probe = play(c, false, kBlock);
    const uint32_t frames =
        c.drone ? static_cast<uint32_t>(20 * kRate)
                : kNoteOff + std::max(probe.reportedTail, static_cast<uint32_t>(8 * kRate)) +
                      static_cast<uint32_t>(2 * kRate);
    const Rendered always = play(c, false, frames);
    const Rendered sleeping = play(c, true, frames);

    const int64_t measured = measuredTail(always);
    EXPECT_LE(largestDifference(always.left, sleeping.left), kHeard);
    EXPECT_LE(largestDifference(always.right, sleeping.right), kHeard);
    if (c.drone) {
        EXPECT_EQ(sleeping.skipped, 0) << "a drone never sleeps";
        EXPECT_GE(probe.reportedTail, static_cast<uint32_t>(INT32_MAX)) << "endless";
    } else {
        EXPECT_GT(sleeping.skipped, 0) << "the plug-in slept once the echoes were gone";
        EXPECT_GE(static_cast<int64_t>(probe.reportedTail), measured);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Delays, SleepWithDelay,
    ::testing::Values(
        DelayCase{"delay off", {{kParamDelayOn, 0.0}}, 120.0, false},
        DelayCase{"defaults", {}, 120.0, false},
        DelayCase{"free 300 ms", {{kParamDelaySync, 0.0}}, 120.0, false},
        DelayCase{"2 s at 90 %",
                  {{kParamDelaySync, 0.0}, {kParamDelayTime, 1.0}, {kParamDelayFeedback, 90.0}},
                  120.0,
                  false},
        DelayCase{"synced half note at 40 BPM, ping-pong, full mix",
                  {{kParamDelayDiv, 8.0},
                   {kParamDelayFeedback, 60.0},
                   {kParamDelayMode, 2.0},
                   {kParamDelayMix, 1.0}},
                  40.0,
                  false},
        DelayCase{"drone", {{kParamDelayFeedback, 110.0}, {kParamDelayMode, 0.0}}, 120.0, true}));

// After its echoes have gone the plug-in sleeps; the next note wakes it, and that note's echoes
// are heard although no event comes with them.
TEST(SleepWithDelayWake, TheNextNoteWakesItAndItsEchoesFollow) {
    mbtest::Module module;
    mbtest::Host host;
    mbtest::Instance inst(module, host);
    inst.activate(kRate, 1, kBlock);
    inst.honourSleep = true;
    const auto late = static_cast<uint32_t>(12 * kRate);
    mbtest::EventList ev;
    ev.paramValue(0, kParamDelayOn, 1.0);
    ev.paramValue(0, kParamDelayMix, 1.0); // only the echoes
    for (uint32_t at : {0u, late}) {
        ev.noteOn(at, 45, 0.9);
        ev.noteOff(at + kNoteOff, 45);
    }
    mbtest::Transport transport;
    inst.render(late + static_cast<uint32_t>(2 * kRate), kBlock, &ev, nullptr, &transport);
    EXPECT_GT(inst.skippedBlocks, 0);
    const auto echo = static_cast<size_t>(0.375 * kRate); // a dotted eighth at 120 BPM
    const size_t first = late + echo;
    EXPECT_LT(mbtest::peak(inst.left(), late, first - 64), kHeard) << "the dry note is mixed out";
    EXPECT_GT(mbtest::peak(inst.left(), first, first + kNoteOff), 0.01f);
    EXPECT_GT(mbtest::peak(inst.left(), first + echo, first + echo + kNoteOff), 0.001f);
}

struct TailStep {
    const char* what;
    clap_id id;
    double value;
    bool changes;
};

// Every change of the settings that moves the reported tail is told to the host once, from the
// process call; a change that leaves it where it was is not.
TEST(TailReport, TheHostHearsOfEachChange) {
    mbtest::Module module;
    mbtest::Host host;
    mbtest::Instance inst(module, host);
    inst.activate(kRate, 1, kBlock);
    mbtest::Transport transport;
    inst.process(kBlock, nullptr, nullptr, &transport);
    EXPECT_EQ(tailOf(inst), 12000u) << "the voice's quarter second alone while the delay is off";
    const TailStep steps[] = {
        {"delay on", kParamDelayOn, 1.0, true},
        {"width", kParamDelayWidth, 50.0, false},
        {"cutoff", kParamCutoff, 0.2, false},
        {"feedback", kParamDelayFeedback, 80.0, true},
        {"the same feedback", kParamDelayFeedback, 80.0, false},
        {"free time", kParamDelaySync, 0.0, true},
        {"a longer time", kParamDelayTime, 0.9, true},
        {"feedback 100 %", kParamDelayFeedback, 100.0, true},
        {"feedback 120 %", kParamDelayFeedback, 120.0, false},
        {"mix 0", kParamDelayMix, 0.0, true},
    };
    uint32_t before = tailOf(inst);
    for (const TailStep& step : steps) {
        const int told = host.tailChangedCount.load();
        mbtest::EventList ev;
        ev.paramValue(0, step.id, step.value);
        inst.process(kBlock, &ev, nullptr, &transport);
        const uint32_t after = tailOf(inst);
        EXPECT_EQ(after != before, step.changes) << step.what;
        EXPECT_EQ(host.tailChangedCount.load() - told, step.changes ? 1 : 0) << step.what;
        if (step.id == kParamDelayFeedback && step.value >= 100.0) {
            EXPECT_EQ(after, UINT32_MAX) << step.what;
        }
        before = after;
    }
    EXPECT_EQ(before, 12000u) << "mix 0 bypasses the delay";

    // A synced time follows the host's tempo; the host hears of it at the block with the tempo.
    mbtest::EventList synced;
    synced.paramValue(0, kParamDelayMix, 0.5);
    synced.paramValue(0, kParamDelaySync, 1.0);
    synced.paramValue(0, kParamDelayFeedback, 50.0);
    inst.process(kBlock, &synced, nullptr, &transport);
    const uint32_t at120 = tailOf(inst);
    const int told = host.tailChangedCount.load();
    transport.tempo = 60.0;
    inst.process(kBlock, nullptr, nullptr, &transport);
    EXPECT_GT(tailOf(inst), at120);
    EXPECT_EQ(host.tailChangedCount.load() - told, 1);

    // The host's changed call is for its audio thread: a flush on the main thread changes what
    // get reports at once and tells the host with the next block.
    mbtest::EventList lower;
    lower.paramValue(0, kParamDelayFeedback, 10.0);
    const uint32_t beforeFlush = tailOf(inst);
    inst.params()->flush(inst.clapPlugin(), lower.clap(), nullptr);
    EXPECT_LT(tailOf(inst), beforeFlush);
    EXPECT_EQ(host.tailChangedCount.load() - told, 1);
    inst.process(kBlock, nullptr, nullptr, &transport);
    EXPECT_EQ(host.tailChangedCount.load() - told, 2);
}

} // namespace
