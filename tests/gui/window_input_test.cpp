// The editor's controls driven like a user drives them: pointer and keys injected into a real
// X server with XTEST, the effect read back from the gestures the plug-in receives.

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "gui/core/controls/help_view.h"
#include "gui/window_rig.h"
#include "params/param_table.h"

using gui_test::Gesture;
using gui_test::WindowRig;
using namespace mirzobaltek;

namespace {

class WindowInput : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gui_test::haveDisplay()) GTEST_SKIP() << "no X server with XTEST";
        rig = std::make_unique<WindowRig>();
    }

    // The gestures for id, in order.
    std::vector<Gesture> gesturesOf(std::uint32_t id) {
        std::vector<Gesture> out;
        for (const Gesture& g : rig->delegate.gestures())
            if (g.id == id) out.push_back(g);
        return out;
    }

    // One whole gesture setting id to value, nothing else.
    void expectOneGesture(std::uint32_t id, double value) {
        const std::vector<Gesture> g = rig->delegate.gestures();
        ASSERT_EQ(g.size(), 3u);
        EXPECT_EQ(g[0], (Gesture{Gesture::Begin, id, 0.0}));
        EXPECT_EQ(g[1].kind, Gesture::Value);
        EXPECT_EQ(g[1].id, id);
        EXPECT_NEAR(g[1].value, value, 1e-9);
        EXPECT_EQ(g[2], (Gesture{Gesture::End, id, 0.0}));
    }

    std::unique_ptr<WindowRig> rig;
};

struct DragCase {
    std::uint32_t param;
    double up; // design units of upward travel
    bool shift;
    double change;
};

TEST_F(WindowInput, KnobDragsSweepTheRangeOver200Units) {
    const DragCase cases[] = {
        {kParamTuning, 100.0, false, 700.0},  // -700..700 cents: half the range
        {kParamTuning, 100.0, true, 140.0},   // Shift: a fifth as far
        {kParamTuning, -20.0, false, -140.0}, // downwards
        {kParamSeqSteps, 50.0, false, 32.0},  // 1..128 in whole steps: 31.75 rounds to 32
        {kParamVolume, 400.0, false, 6.0},    // clamped at the top of -60..0 dB
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.param);
        rig->delegate.clearGestures();
        const double before = rig->delegate.value(c.param);
        const auto knob = rig->knobOf(c.param);
        rig->moveTo(knob.x, knob.y);
        rig->settle();
        if (c.shift) rig->holdShift(true);
        rig->press(1);
        rig->settle();
        // Several motions in one tick: they reach the plug-in as one value.
        for (int step = 1; step <= 4; ++step)
            rig->moveTo(knob.x, knob.y - c.up * step / 4.0);
        rig->settle();
        rig->release(1);
        if (c.shift) rig->holdShift(false);
        rig->settle();
        const std::vector<Gesture> g = gesturesOf(c.param);
        ASSERT_EQ(g.size(), 3u);
        EXPECT_EQ(g[0].kind, Gesture::Begin);
        EXPECT_EQ(g[1].kind, Gesture::Value);
        EXPECT_EQ(g[2].kind, Gesture::End);
        EXPECT_NEAR(rig->delegate.value(c.param) - before, c.change, 1e-6);
        rig->delegate.set(c.param, before);
        // Far enough in time that the next press is not a double-click.
        std::this_thread::sleep_for(std::chrono::milliseconds(420));
    }
}

struct WheelCase {
    std::uint32_t param;
    int button;
    bool shift;
    double change;
};

TEST_F(WindowInput, WheelNudgesByOneOrByAFractionOfTheRange) {
    const WheelCase cases[] = {
        {kParamSeqSteps, 4, false, 1.0}, {kParamSeqSteps, 5, false, -1.0},
        {kParamCutoff, 4, false, 0.02},  {kParamCutoff, 5, true, -0.005},
        {kParamTuning, 4, false, 28.0},  {kParamWaveform, 4, false, 1.0},
    };
    for (const WheelCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.param << " button " << c.button);
        rig->delegate.clearGestures();
        const double before = rig->delegate.value(c.param);
        const auto knob = rig->knobOf(c.param);
        rig->moveTo(knob.x, knob.y);
        if (c.shift) rig->holdShift(true);
        rig->press(c.button);
        rig->release(c.button);
        if (c.shift) rig->holdShift(false);
        rig->settle();
        expectOneGesture(c.param, before + c.change);
        rig->delegate.set(c.param, before);
    }
}

TEST_F(WindowInput, RightClickAndDoubleClickResetToTheDefault) {
    const double cutoffDefault = kParams[kParamCutoff].defaultValue;
    rig->delegate.set(kParamCutoff, 0.9);
    const auto knob = rig->knobOf(kParamCutoff);
    rig->click(knob.x, knob.y, 3);
    expectOneGesture(kParamCutoff, cutoffDefault);

    rig->delegate.set(kParamCutoff, 0.9);
    rig->delegate.clearGestures();
    rig->moveTo(knob.x, knob.y);
    rig->press(1);
    rig->release(1);
    rig->press(1);
    rig->release(1);
    rig->settle();
    // The first press is a drag without motion; the second is the reset.
    const std::vector<Gesture> g = gesturesOf(kParamCutoff);
    ASSERT_EQ(g.size(), 5u);
    EXPECT_EQ(g[1].kind, Gesture::End);
    EXPECT_EQ(g[3], (Gesture{Gesture::Value, kParamCutoff, cutoffDefault}));
}

TEST_F(WindowInput, ADoubleClickOnAMenuIsTwoClicksNotAReset) {
    rig->delegate.set(kParamMode, 1.0);
    const auto box = rig->menuBoxOf(kParamMode);
    // The right arrow zone of the box, twice: two steps up, no reset.
    const double right = box.x + 84.0 / 2.0 - 5.0 - 6.0;
    rig->moveTo(right, box.y);
    rig->press(1);
    rig->release(1);
    rig->press(1);
    rig->release(1);
    rig->settle();
    EXPECT_EQ(rig->delegate.value(kParamMode), 2.0);
}

TEST_F(WindowInput, AMenuPickSetsTheItem) {
    const auto box = rig->menuBoxOf(kParamDistType);
    rig->click(box.x, box.y);
    rig->delegate.clearGestures();
    // The menu opens below the box: item i at box top + 24 + 4 + 20 i.
    const double boxTop = box.y - 11.0;
    rig->click(box.x, boxTop + 24.0 + 4.0 + 20.0 * 3 + 10.0);
    expectOneGesture(kParamDistType, 3.0);
    // Closed: the same place now is the panel below, not an item.
    rig->delegate.clearGestures();
    rig->click(box.x, boxTop + 24.0 + 4.0 + 20.0 * 3 + 10.0);
    EXPECT_TRUE(gesturesOf(kParamDistType).empty());
}

TEST_F(WindowInput, MenuKeysStepAndAnyOtherKeyCloses) {
    const auto box = rig->menuBoxOf(kParamDistType);
    rig->click(box.x, box.y);
    rig->key(XK_Down);
    rig->key(XK_Down);
    rig->key(XK_Up);
    rig->settle();
    EXPECT_EQ(rig->delegate.value(kParamDistType), 1.0);
    rig->key(XK_a);
    rig->key(XK_Down);
    rig->settle();
    EXPECT_EQ(rig->delegate.value(kParamDistType), 1.0);
}

struct EntryCase {
    std::uint32_t param;
    const char* typed;
    double real; // the value's meaning in the parameter's unit
};

TEST_F(WindowInput, TypedValuesWithSuffixes) {
    const EntryCase cases[] = {
        {kParamTuning, "350", 350.0},
        {kParamTuning, "-12.5", -12.5},
        {kParamCutoff, "1.2k", 1200.0},
        {kParamDecay, "1.5s", 1500.0},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.typed);
        rig->delegate.clearGestures();
        const int taken = rig->delegate.keyboardTaken.load();
        const auto box = rig->valueBoxOf(c.param);
        rig->click(box.x, box.y);
        EXPECT_TRUE(rig->window().holdsKeyboard());
        EXPECT_EQ(rig->delegate.keyboardTaken.load(), taken + 1);
        rig->type(c.typed); // replaces the selected text
        rig->key(XK_Return);
        rig->settle();
        EXPECT_FALSE(rig->window().holdsKeyboard());
        const std::vector<Gesture> g = gesturesOf(c.param);
        ASSERT_EQ(g.size(), 3u);
        EXPECT_NEAR(paramToReal(kParams[c.param], g[1].value), c.real, 1e-6 * std::fabs(c.real));
        std::this_thread::sleep_for(std::chrono::milliseconds(420));
    }
}

TEST_F(WindowInput, AnUnreadableValueKeepsTheEntryOpen) {
    const auto box = rig->valueBoxOf(kParamTuning);
    rig->click(box.x, box.y);
    rig->type("abc");
    rig->key(XK_Return);
    rig->settle();
    EXPECT_TRUE(rig->window().holdsKeyboard()); // still open, now marked red
    rig->key(XK_BackSpace);
    rig->key(XK_BackSpace);
    rig->key(XK_BackSpace);
    rig->type("7");
    rig->key(XK_Return);
    rig->settle();
    EXPECT_FALSE(rig->window().holdsKeyboard());
    expectOneGesture(kParamTuning, 7.0);
}

TEST_F(WindowInput, EscapeAndAPressOutsideCloseTheEntryUnchanged) {
    const auto box = rig->valueBoxOf(kParamTuning);
    rig->click(box.x, box.y);
    rig->type("5");
    rig->key(XK_Escape);
    rig->settle();
    EXPECT_FALSE(rig->window().holdsKeyboard());
    std::this_thread::sleep_for(std::chrono::milliseconds(420));
    rig->click(box.x, box.y);
    rig->type("5");
    rig->click(700.0, 500.0); // the empty sequencer area
    EXPECT_FALSE(rig->window().holdsKeyboard());
    EXPECT_TRUE(rig->delegate.gestures().empty());
}

TEST_F(WindowInput, ResetNeedsTwoPressesInARow) {
    const auto& reset = rig->window();
    (void)reset;
    const double resetX = 630.0 + 31.0;
    const double resetY = 671.0 + 16.0;
    const auto setOffDefaults = [&] {
        rig->delegate.set(kParamCutoff, 0.9);
        rig->delegate.set(kParamTuning, 100.0);
        rig->delegate.set(kParamMode, 2.0); // kept by RESET
        rig->delegate.clearGestures();
    };

    setOffDefaults();
    rig->click(resetX, resetY);
    EXPECT_TRUE(rig->delegate.gestures().empty()); // armed only
    rig->click(resetX, resetY);
    EXPECT_EQ(rig->delegate.value(kParamCutoff), kParams[kParamCutoff].defaultValue);
    EXPECT_EQ(rig->delegate.value(kParamTuning), 0.0);
    EXPECT_EQ(rig->delegate.value(kParamMode), 2.0);
    EXPECT_EQ(rig->delegate.gestures().size(), 6u); // one gesture for each of the two changed

    setOffDefaults();
    rig->click(resetX, resetY);
    const auto knob = rig->knobOf(kParamResonance);
    rig->click(knob.x, knob.y); // touching a knob in between disarms
    rig->click(resetX, resetY);
    EXPECT_EQ(rig->delegate.value(kParamCutoff), 0.9);
    EXPECT_EQ(rig->delegate.value(kParamTuning), 100.0);
}

// The help line tells what the control under the pointer does, what RESET is about to do,
// armed or not, and elsewhere how the editor is used.
TEST_F(WindowInput, TheHelpLineFollowsThePointer) {
    using plugincore::HelpView;
    const HelpView* help = rig->window().findView<HelpView>();
    ASSERT_NE(help, nullptr);
    const double resetX = 630.0 + 31.0;
    const double resetY = 671.0 + 16.0;
    const auto hover = [&](double x, double y) {
        rig->moveTo(x, y);
        rig->settle();
        return help->text();
    };
    EXPECT_EQ(hover(700.0, 30.0), HelpView::kDefaultHelp); // the header
    const auto knob = rig->knobOf(kParamCutoff);
    EXPECT_EQ(hover(knob.x, knob.y), kParams[kParamCutoff].help);
    const auto menu = rig->menuBoxOf(kParamDistType);
    EXPECT_EQ(hover(menu.x, menu.y), kParams[kParamDistType].help);
    EXPECT_EQ(hover(resetX, resetY), HelpView::kResetHelp);
    rig->click(resetX, resetY);
    EXPECT_EQ(help->text(), HelpView::kResetArmedHelp);
    EXPECT_EQ(hover(700.0, 30.0), HelpView::kDefaultHelp);
    rig->click(700.0, 30.0); // disarms
    EXPECT_EQ(hover(resetX, resetY), HelpView::kResetHelp);
}

// A knob dragged beyond the window's edge stays marked as the one in hand; once the drag is
// over, leaving the window clears the mark.
TEST_F(WindowInput, ADragKeepsItsHoverMarkOutsideTheWindow) {
    using plugincore::HelpView;
    const HelpView* help = rig->window().findView<HelpView>();
    ASSERT_NE(help, nullptr);
    const auto knob = rig->knobOf(kParamCutoff);
    const double outsideX = 1500.0, outsideY = 900.0; // beyond 1440 x 765
    rig->moveTo(knob.x, knob.y);
    rig->settle();
    rig->press(1);
    rig->settle();
    rig->moveTo(outsideX, outsideY);
    rig->settle();
    EXPECT_EQ(help->text(), kParams[kParamCutoff].help);
    rig->release(1);
    rig->settle();
    rig->moveTo(knob.x, knob.y);
    rig->settle();
    rig->moveTo(outsideX, outsideY);
    rig->settle();
    EXPECT_EQ(help->text(), HelpView::kDefaultHelp);
}

TEST_F(WindowInput, TheVersionTextAsksForOneAuditionShot) {
    rig->click(1368.0, 33.0);
    EXPECT_EQ(rig->delegate.versionClicks.load(), 1);
    rig->click(1400.0, 40.0, 3); // not with the right button
    rig->click(1424.0, 40.0);    // just right of it
    rig->click(1367.0, 40.0);    // just left of it
    EXPECT_EQ(rig->delegate.versionClicks.load(), 1);
}

TEST_F(WindowInput, ASecondButtonDuringADragDoesNothing) {
    const auto knob = rig->knobOf(kParamTuning);
    rig->moveTo(knob.x, knob.y);
    rig->press(1);
    rig->settle();
    rig->press(3); // would reset
    rig->press(4); // would nudge
    rig->release(4);
    rig->moveTo(knob.x, knob.y - 10.0);
    rig->release(3); // not the drag's button
    rig->settle();
    rig->moveTo(knob.x, knob.y - 20.0);
    rig->settle();
    rig->release(1);
    rig->settle();
    const std::vector<Gesture> g = rig->delegate.gestures();
    ASSERT_EQ(g.size(), 4u);
    EXPECT_EQ(g[0].kind, Gesture::Begin);
    EXPECT_EQ(g[1], (Gesture{Gesture::Value, kParamTuning, 70.0}));
    EXPECT_EQ(g[2], (Gesture{Gesture::Value, kParamTuning, 140.0}));
    EXPECT_EQ(g[3].kind, Gesture::End);
}

TEST_F(WindowInput, OnlyButtonsOneAndThreePressControls) {
    const auto knob = rig->knobOf(kParamCutoff);
    for (const int button : {2, 6, 7}) {
        rig->click(knob.x, knob.y, button);
    }
    EXPECT_TRUE(rig->delegate.gestures().empty());
}

TEST_F(WindowInput, HidingEndsAGestureInProgress) {
    const auto knob = rig->knobOf(kParamTuning);
    rig->moveTo(knob.x, knob.y);
    rig->press(1);
    rig->settle();
    rig->moveTo(knob.x, knob.y - 10.0);
    rig->settle();
    rig->window().hide();
    EXPECT_EQ(rig->delegate.gestures().back().kind, Gesture::End);
    rig->release(1);
    rig->settle();
    EXPECT_EQ(rig->delegate.gestures().size(), 3u);
}

} // namespace
