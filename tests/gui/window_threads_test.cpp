// The editor window driven from two threads, as a plug-in without a host timer does: a clock
// thread ticks while the host's main thread shows, hides, resizes and rescales. Run under
// ThreadSanitizer and AddressSanitizer this finds unguarded state and freed surfaces in use.

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "gui/instrument_window.h"
#include "gui/window_rig.h"
#include "params/param_table.h"

using namespace mirzobaltek;

namespace {

// Ticks a window until stopped, like the plug-in's clock thread (faster, to meet more races).
class Clock {
public:
    explicit Clock(plugincore::Gui& gui)
        : thread_([this, &gui] {
              while (running_.load()) {
                  gui.tick();
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          }) {}
    ~Clock() { stop(); }
    void stop() {
        running_.store(false);
        if (thread_.joinable()) thread_.join();
    }

private:
    std::atomic<bool> running_{true};
    std::thread thread_;
};

class WindowThreads : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gui_test::haveDisplay()) GTEST_SKIP() << "no X server with XTEST";
    }
};

TEST_F(WindowThreads, HostCallsWhileTheClockTicks) {
    gui_test::WindowRig rig;
    plugincore::Gui& gui = rig.window();
    // A host that answers resize requests at once, from the clock thread.
    rig.host.onRequest = [&gui](unsigned w, unsigned h) { gui.resize(w, h); };
    Clock clock(gui);
    for (int i = 0; i < 40; ++i) {
        gui.hide();
        gui.show();
        EXPECT_TRUE(gui.setScale(i % 2 ? 0.75 : 1.25));
        unsigned w = 900 + 20 * static_cast<unsigned>(i), h = 2000;
        gui.fitSize(&w, &h);
        gui.resize(w, h);
        rig.host.advancedOpen = i % 3 == 0; // the window follows at its next tick
        rig.delegate.set(kParamCutoff, (i % 10) / 10.0);
        rig.delegate.eventCounter++;
        gui.size(&w, &h);
        EXPECT_GT(w, 0u);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    clock.stop();
}

TEST_F(WindowThreads, CreateAndDestroyWithAClockEachTime) {
    for (int i = 0; i < 6; ++i) {
        gui_test::FakeDelegate delegate;
        gui_test::FakePatterns patterns;
        gui_test::FakeHost host;
        std::unique_ptr<plugincore::Gui> gui(createGui(delegate, patterns, host));
        ASSERT_NE(gui, nullptr);
        Clock clock(*gui);
        gui->show();
        gui->setScale(1.0 + 0.25 * i);
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        gui->hide();
        // The plug-in stops its clock before it frees the window.
        clock.stop();
    }
}

} // namespace
