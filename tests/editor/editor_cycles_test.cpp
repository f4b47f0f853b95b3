// The editor opened, closed, shown, hidden, resized and rescaled through the module over and over
// while its own clock thread ticks it (a host without timer support), as a host's main thread
// does. Run in the sanitizer builds, this finds a window freed under a tick, a surface freed
// while painted and state shared between the two threads without order.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "editor/editor_rig.h"
#include "params/param_table.h"

using editor_test::EditorRig;
using editor_test::RigOptions;
using namespace mirzobaltek;

namespace {

class EditorCycles : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gui_test::haveDisplay()) GTEST_SKIP() << "no X server with XTEST";
    }
};

void briefly() {
    std::this_thread::sleep_for(std::chrono::milliseconds(7));
}

TEST_F(EditorCycles, CreateAndDestroyWhileTheClockTicks) {
    EditorRig rig(RigOptions{false, 1.0, false});
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(rig.inst->guiCreate());
        ASSERT_TRUE(rig.inst->guiSetParent(rig.parent.id()));
        ASSERT_TRUE(rig.inst->guiShow());
        rig.hostSets(kParamCutoff, (i % 10) / 10.0);
        // Sometimes within a tick of opening, sometimes a few ticks later.
        std::this_thread::sleep_for(std::chrono::milliseconds(i % 3 == 0 ? 1 : 40));
        rig.inst->guiDestroy();
        EXPECT_TRUE(rig.parent.children().empty());
    }
    EXPECT_EQ(editor_test::clockThreads(), 0);
}

TEST_F(EditorCycles, HostCallsWhileTheClockTicks) {
    EditorRig rig(RigOptions{false, 1.0, true});
    // A host that answers the editor's resize requests at once, on the clock thread.
    rig.host.answerResizeWith = rig.inst->clapPlugin();
    plugincore::WindowHost* view = rig.inst->windowHost();
    ASSERT_NE(view, nullptr);
    rig.inst->activate(48000.0, 1, 512);
    for (int i = 0; i < 40; ++i) {
        rig.inst->guiHide();
        rig.inst->guiShow();
        EXPECT_TRUE(rig.inst->guiSetScale(i % 2 ? 0.75 : 1.25));
        uint32_t w = 900 + 20 * static_cast<uint32_t>(i), h = 2000;
        ASSERT_TRUE(rig.inst->guiAdjustSize(&w, &h));
        EXPECT_TRUE(rig.inst->guiSetSize(w, h));
        // The view switches as a state load switches it; the window follows at its next tick
        // and asks the host for the new size.
        view->windowSetAdvancedOpen(i % 3 == 0);
        // Values, a note display and a meter that change under the editor.
        mbtest::EventList ev;
        ev.paramValue(0, kParamCutoff, (i % 10) / 10.0);
        if (i % 4 == 0) ev.noteOn(0, 45, 0.9);
        if (i % 4 == 2) ev.noteOff(0, 45);
        rig.inst->process(512, &ev);
        briefly();
    }
    rig.inst->guiDestroy();
    EXPECT_EQ(editor_test::clockThreads(), 0);
}

} // namespace
