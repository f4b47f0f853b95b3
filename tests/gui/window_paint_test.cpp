// When the editor paints: only when something it shows has changed. An idle tick draws nothing;
// a changed value or a note start does, and a note start's glow keeps asking for frames only
// until it has faded.

#include <gtest/gtest.h>

#include <cstdint>

#include "gui/window_rig.h"
#include "params/param_table.h"

using gui_test::WindowRig;
using namespace mirzobaltek;

namespace {

class WindowPaint : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gui_test::haveDisplay()) GTEST_SKIP() << "no X server with XTEST";
    }
};

// The frames painted over a number of ticks with no input.
std::uint64_t framesOver(WindowRig& rig, int ticks) {
    const std::uint64_t before = rig.window().frames();
    for (int i = 0; i < ticks; ++i)
        rig.window().tick();
    return rig.window().frames() - before;
}

TEST_F(WindowPaint, OnlyAChangedValuePaints) {
    WindowRig rig;
    EXPECT_EQ(framesOver(rig, 10), 0u);
    rig.delegate.set(kParamCutoff, 0.3);
    EXPECT_EQ(framesOver(rig, 10), 1u);
    rig.delegate.set(kParamCutoff, 0.3 + 1e-12); // no knob can show that
    EXPECT_EQ(framesOver(rig, 10), 0u);
    rig.window().hide();
    rig.settle();
    rig.delegate.set(kParamCutoff, 0.6);
    EXPECT_EQ(framesOver(rig, 10), 0u) << "a hidden window paints nothing";
}

TEST_F(WindowPaint, ANoteStartGlowsForAboutASecondAndAHalf) {
    WindowRig rig;
    rig.delegate.eventCounter = 1;
    // The start itself, then one frame for every glow above 0.01: 0.9^44 is the first below.
    EXPECT_EQ(framesOver(rig, 80), 45u);
    EXPECT_EQ(framesOver(rig, 10), 0u);
    rig.delegate.eventCounter = 2;
    EXPECT_EQ(framesOver(rig, 5), 5u);
}

TEST_F(WindowPaint, WithoutAnOrnamentANoteStartPaintsNothing) {
    WindowRig rig([](plugincore::WindowSpec& spec, WindowRig&) { spec.ornament = nullptr; });
    EXPECT_EQ(framesOver(rig, 5), 0u);
    rig.delegate.eventCounter = 1;
    EXPECT_EQ(framesOver(rig, 10), 0u);
}

} // namespace
