// The LV2 binary's run keeps the audio thread's rules (rt_guard.h): no allocation, lock, wait,
// file operation, thread start, exception or first-time static initialisation while it runs,
// whatever it translates: MIDI, control port changes, time:Position jumps, Note Out with little
// room, a state restored from another thread, the editor's reports to its UI. Only the instance's
// run is marked as the audio thread; the host's own work around it is not.

// GoogleTest before Xlib: Xlib's macros (None, Bool) would break its templates.
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <memory>
#include <random>
#include <thread>

#include "gui/core/window/layout.h"
#include "gui/gui_fakes.h"
#include "gui/instrument_window.h"
#include "gui/xtest_input.h"
#include "host/host_window.h"
#include "lv2/host/lv2_host.h"
#include "lv2/host/lv2_ui_host.h"
#include "lv2/port_layout.h"
#include "params/param_table.h"
#include "plugin/alloc/rt_guard.h"

namespace {

using rtguard::AudioThreadScope;

class Lv2RtSafety : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(binary.loaded()) << binary.error();
        rtguard::resetReport();
    }
    // One run, marked as the audio thread.
    static void markedRun(lv2test::Plugin& plugin, std::uint32_t frames) {
        plugin.prepareRun();
        {
            AudioThreadScope audio;
            plugin.runInstance(frames);
        }
        plugin.readNotes();
    }
    void expectClean() {
        const rtguard::Report r = rtguard::report();
        EXPECT_EQ(r.total(), 0) << "on the audio thread: " << r.describe();
    }

    lv2test::Binary binary;
};

// A value anywhere in (and around) a parameter's port range, now and then not a number.
float randomPortValue(std::uint32_t id, std::mt19937& rng) {
    const mirzobaltek::PortRange r = mirzobaltek::portRange(mirzobaltek::kParams[id]);
    if (rng() % 50 == 0) return std::numeric_limits<float>::quiet_NaN();
    const double t = std::uniform_real_distribution<double>(-0.1, 1.1)(rng);
    return static_cast<float>(r.minimum + t * (r.maximum - r.minimum));
}

// The guard sees what the dlopen'd binary does: instantiating allocates.
TEST_F(Lv2RtSafety, GuardSeesTheBinarysAllocations) {
    lv2test::Features features;
    const std::string bundle = lv2test::bundlePath();
    LV2_Handle handle = nullptr;
    {
        AudioThreadScope audio;
        handle =
            binary.plugin->instantiate(binary.plugin, 48000.0, bundle.c_str(), features.list());
    }
    ASSERT_NE(handle, nullptr);
    binary.plugin->cleanup(handle);
    EXPECT_GT(rtguard::report().counts[rtguard::kAllocation], 0);
}

TEST_F(Lv2RtSafety, NotesAutomationAndBlocksOfEverySize) {
    for (const std::int32_t maxBlock : {4096, 256}) {
        lv2test::Features::Offer offer;
        offer.maxBlock = maxBlock;
        lv2test::Features features(offer);
        lv2test::Plugin plugin(binary, features);
        ASSERT_TRUE(plugin.ok());
        std::mt19937 rng(5);
        for (int run = 0; run < 600; ++run) {
            const std::uint32_t frames = 1 + rng() % 4096;
            plugin.in.clear();
            for (int e = 0; e < 6; ++e) {
                const std::uint8_t kind = (rng() % 2) ? 0x90 : 0x80;
                plugin.in.midi(rng() % frames, {kind, static_cast<std::uint8_t>(24 + rng() % 40),
                                                static_cast<std::uint8_t>(rng() % 128)});
            }
            if (run % 50 == 0) plugin.in.midi(0, {0xB0, 123, 0});
            for (int c = 0; c < 3; ++c) {
                // Not the mode: MIDI mode here, the sequencer below.
                const std::uint32_t id = 1 + rng() % (mirzobaltek::kParamCount - 1);
                if (id != mirzobaltek::kParamMode) plugin.control(id) = randomPortValue(id, rng);
            }
            markedRun(plugin, frames);
        }
    }
    expectClean();
}

TEST_F(Lv2RtSafety, SequencerJumpsLoopsAndANoteOutWithLittleRoom) {
    lv2test::Features features;
    lv2test::Plugin plugin(binary, features);
    ASSERT_TRUE(plugin.ok());
    std::mt19937 rng(9);
    for (int run = 0; run < 800; ++run) {
        plugin.control(mirzobaltek::kParamMode) = static_cast<float>(1 + run / 400); // then Live
        plugin.control(mirzobaltek::kParamSeqRate) = static_cast<float>(rng() % 5);
        plugin.noteOutCapacity = (run % 3 == 0) ? 64 : 8192;
        const std::uint32_t frames = 1 + rng() % 2048;
        plugin.in.clear();
        lv2test::EventInput::Position p;
        p.speed = (run % 97 == 50) ? 0.0 : 1.0;
        p.bpm = 60.0 + rng() % 140;
        p.beat = (rng() % 64) * 0.25;
        if (run % 7 == 0) plugin.in.position(rng() % frames, p);
        if (run % 11 == 0) plugin.in.midi(rng() % frames, {0x90, 48, 100});
        if (run % 13 == 0) plugin.in.midi(rng() % frames, {0x80, 48, 0});
        markedRun(plugin, frames);
    }
    expectClean();
}

TEST_F(Lv2RtSafety, AStateRestoredFromAnotherThreadWhileItRuns) {
    lv2test::Features features;
    lv2test::Plugin plugin(binary, features);
    lv2test::Plugin source(binary, features);
    ASSERT_TRUE(plugin.ok() && source.ok());
    source.control(mirzobaltek::kParamMode) = 1.0f;
    source.control(mirzobaltek::kParamCutoff) = 900.0f;
    source.run(256);
    lv2test::SavedState state;
    ASSERT_EQ(source.save(state), LV2_STATE_SUCCESS);
    std::atomic<bool> stop{false};
    std::thread host([&] {
        while (!stop.load())
            plugin.restore(state);
    });
    for (int run = 0; run < 1000; ++run) {
        plugin.in.clear();
        if (run % 40 == 0) plugin.in.midi(0, {0x90, 45, 100});
        markedRun(plugin, 512);
    }
    stop.store(true);
    host.join();
    expectClean();
}

// The UI attached: RESET and a knob drag in the editor become reports that run passes on to the
// UI, whose writes come back on the ports.
TEST_F(Lv2RtSafety, TheEditorsReportsToItsUi) {
    ASSERT_TRUE(gui_test::haveDisplay()) << "the test command runs an X server";
    lv2test::Features features;
    lv2test::Plugin plugin(binary, features);
    ASSERT_TRUE(plugin.ok());
    mbtest::HostWindow parent(1440, 1037);
    lv2test::UiHost ui(binary, features, plugin, parent.id(), {});
    ASSERT_TRUE(ui.ok());
    gui_test::XTestInput input(parent.display(), 1.0);
    gui_test::FakePatterns patterns;
    gui_test::FakeHost host;
    const plugincore::Layout layout =
        plugincore::buildLayout(mirzobaltek::windowSpecFor(&patterns, &host), false);
    std::size_t applied = 0;
    const auto rounds = [&](int n) {
        for (int i = 0; i < n; ++i) {
            parent.sync();
            plugin.in.clear();
            markedRun(plugin, 256);
            ui.idle();
            for (; applied < ui.writes.size(); ++applied)
                plugin.control(ui.writes[applied].first) = ui.writes[applied].second;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    plugin.control(mirzobaltek::kParamCutoff) = 1500.0f;
    rounds(20);
    const auto& reset = layout.resetButton;
    for (int click = 0; click < 2; ++click) {
        input.moveTo(reset.x + reset.w / 2, reset.y + reset.h / 2);
        input.press(1);
        input.release(1);
        rounds(8);
    }
    const int cell = layout.cellIndexOf(mirzobaltek::kParamDecay);
    ASSERT_GE(cell, 0);
    const plugincore::Rect c = layout.cellRects[static_cast<std::size_t>(cell)];
    input.moveTo(c.x + c.w / 2, c.y + 46);
    input.press(1);
    for (int i = 1; i <= 6; ++i) {
        input.moveTo(c.x + c.w / 2, c.y + 46 - 10 * i);
        rounds(2);
    }
    input.release(1);
    rounds(10);
    EXPECT_GE(ui.writes.size(), 2u) << "the editor's changes did not reach the host";
    expectClean();
}

} // namespace
