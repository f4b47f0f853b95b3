// The editor driven like a user drives it, through the built module: XTEST pointer and keys into
// the window the host embedded, ticks from the host's timer, and the effect read back as the
// host reads it (get_value, and the gestures on the output events of a flush or a block).

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "editor/editor_rig.h"
#include "params/param_choices.h"
#include "params/param_table.h"

using editor_test::EditorRig;
using editor_test::Gesture;
using namespace mirzobaltek;

namespace {

class EditorInput : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gui_test::haveDisplay()) GTEST_SKIP() << "no X server with XTEST";
        rig = std::make_unique<EditorRig>();
        ASSERT_TRUE(rig->inst->activate(48000.0, 1, 512));
    }

    // Far enough apart in time that the next press is not a double-click.
    static void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(420)); }

    std::unique_ptr<EditorRig> rig;
};

// One whole gesture for id ending at value: begin, one or more values, end, nothing else.
void expectGesture(const std::vector<Gesture>& g, clap_id id, double value) {
    ASSERT_GE(g.size(), 3u);
    EXPECT_EQ(g.front(), (Gesture{Gesture::Begin, id, 0.0}));
    EXPECT_EQ(g.back(), (Gesture{Gesture::End, id, 0.0}));
    for (std::size_t i = 1; i + 1 < g.size(); ++i) {
        EXPECT_EQ(g[i].kind, Gesture::Value);
        EXPECT_EQ(g[i].id, id);
    }
    EXPECT_NEAR(g[g.size() - 2].value, value, 1e-9);
}

struct DragCase {
    clap_id param;
    double up; // design units of upward travel
    bool shift;
    double change;
};

TEST_F(EditorInput, KnobDrags) {
    const DragCase cases[] = {
        {kParamTuning, 100.0, false, 700.0}, // -700..700 cents over 200 units
        {kParamTuning, 100.0, true, 140.0},  // Shift: a fifth as far
        {kParamTuning, -20.0, false, -140.0},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "up " << c.up << (c.shift ? " with Shift" : ""));
        rig->hostSets(c.param, 0.0);
        const auto knob = rig->knobOf(c.param);
        rig->input.moveTo(knob.x, knob.y);
        rig->settle();
        if (c.shift) rig->input.holdShift(true);
        rig->input.press(1);
        rig->settle();
        for (int step = 1; step <= 4; ++step)
            rig->input.moveTo(knob.x, knob.y - c.up * step / 4.0);
        rig->settle();
        rig->input.release(1);
        if (c.shift) rig->input.holdShift(false);
        rig->settle();
        EXPECT_NEAR(rig->value(c.param), c.change, 1e-6);
        expectGesture(rig->flushGestures(), c.param, c.change);
        pause();
    }
}

TEST_F(EditorInput, WheelStepsAnIntegerByOne) {
    for (const auto& [button, change] : {std::pair{4, 1.0}, std::pair{5, -1.0}}) {
        SCOPED_TRACE(button);
        rig->hostSets(kParamSeqSteps, 16.0);
        const auto knob = rig->knobOf(kParamSeqSteps);
        rig->click(knob.x, knob.y, button);
        EXPECT_EQ(rig->value(kParamSeqSteps), 16.0 + change);
        expectGesture(rig->flushGestures(), kParamSeqSteps, 16.0 + change);
    }
}

TEST_F(EditorInput, RightClickAndDoubleClickReset) {
    const double cutoffDefault = kParams[kParamCutoff].defaultValue;
    const auto knob = rig->knobOf(kParamCutoff);

    rig->hostSets(kParamCutoff, 0.9);
    rig->click(knob.x, knob.y, 3);
    EXPECT_EQ(rig->value(kParamCutoff), cutoffDefault);
    expectGesture(rig->flushGestures(), kParamCutoff, cutoffDefault);

    pause();
    rig->hostSets(kParamCutoff, 0.9);
    rig->input.moveTo(knob.x, knob.y);
    rig->input.press(1);
    rig->input.release(1);
    rig->input.press(1);
    rig->input.release(1);
    rig->settle();
    EXPECT_EQ(rig->value(kParamCutoff), cutoffDefault);
    // The first press is a drag that never moved; the second is the reset.
    const std::vector<Gesture> g = rig->flushGestures();
    ASSERT_EQ(g.size(), 5u);
    EXPECT_EQ(g[1], (Gesture{Gesture::End, kParamCutoff, 0.0}));
    expectGesture({g.begin() + 2, g.end()}, kParamCutoff, cutoffDefault);
}

TEST_F(EditorInput, AMenuPick) {
    const auto box = rig->menuBoxOf(kParamDistType);
    rig->click(box.x, box.y);
    // The menu opens below its box: item i at the box's top + 24 + 4 + 20 i.
    const double boxTop = box.y - 11.0;
    rig->click(box.x, boxTop + 24.0 + 4.0 + 20.0 * 3 + 10.0);
    EXPECT_EQ(rig->value(kParamDistType), 3.0);
    expectGesture(rig->flushGestures(), kParamDistType, 3.0);
}

struct EntryCase {
    clap_id param;
    const char* typed;
    double real; // in the parameter's unit
};

TEST_F(EditorInput, TypedValues) {
    const EntryCase cases[] = {
        {kParamTuning, "350", 350.0},
        {kParamCutoff, "1.2k", 1200.0},
        {kParamDecay, "1.5s", 1500.0},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto box = rig->valueBoxOf(c.param);
        rig->click(box.x, box.y);
        rig->type(c.typed); // replaces the selected text
        rig->input.key(XK_Return);
        rig->settle();
        EXPECT_NEAR(paramToReal(kParams[c.param], rig->value(c.param)), c.real, 1e-6 * c.real);
        const std::vector<Gesture> g = rig->flushGestures();
        expectGesture(g, c.param, rig->value(c.param));
        pause();
    }
}

// Pixels of the value box that are clearly red: the entry's error outline (a thin line, so many
// of them are half covered and half as bright).
int redPixelsAt(EditorRig& rig, EditorRig::Point centre) {
    const int w = 84, h = 30;
    const auto px = rig.parent.pixels(rig.editorWindow(), static_cast<int>(centre.x) - w / 2,
                                      static_cast<int>(centre.y) - h / 2, w, h);
    int red = 0;
    for (const std::uint32_t p : px) {
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        if (r >= 90 && r > 2 * g && r > 2 * b) ++red;
    }
    return red;
}

TEST_F(EditorInput, AnUnreadableValueTurnsTheEntryRedAndChangesNothing) {
    rig->hostSets(kParamTuning, 0.0);
    const auto box = rig->valueBoxOf(kParamTuning);
    rig->click(box.x, box.y);
    EXPECT_EQ(redPixelsAt(*rig, box), 0);
    rig->type("abc");
    rig->input.key(XK_Return);
    rig->settle();
    EXPECT_GT(redPixelsAt(*rig, box), 60);
    EXPECT_TRUE(rig->flushGestures().empty());
    EXPECT_EQ(rig->value(kParamTuning), 0.0);
    for (int i = 0; i < 3; ++i)
        rig->input.key(XK_BackSpace);
    rig->type("7");
    EXPECT_EQ(redPixelsAt(*rig, box), 0); // typing clears the mark
    rig->input.key(XK_Return);
    rig->settle();
    EXPECT_EQ(rig->value(kParamTuning), 7.0);
    expectGesture(rig->flushGestures(), kParamTuning, 7.0);
}

TEST_F(EditorInput, ResetTwiceVersusInterrupted) {
    const auto offDefaults = [&] {
        rig->hostSets(kParamCutoff, 0.9);
        rig->hostSets(kParamTuning, 100.0);
        rig->hostSets(kParamMode, 2.0); // RESET keeps the play mode
    };
    const auto reset = rig->resetButton();

    offDefaults();
    rig->click(reset.x, reset.y);
    EXPECT_EQ(rig->value(kParamCutoff), 0.9); // armed only
    rig->click(reset.x, reset.y);
    EXPECT_EQ(rig->value(kParamCutoff), kParams[kParamCutoff].defaultValue);
    EXPECT_EQ(rig->value(kParamTuning), 0.0);
    EXPECT_EQ(rig->value(kParamMode), 2.0);
    const std::vector<Gesture> g = rig->flushGestures();
    EXPECT_EQ(g.size(), 6u); // a whole gesture for each of the two that changed

    offDefaults();
    rig->click(reset.x, reset.y);
    const auto knob = rig->knobOf(kParamResonance);
    rig->click(knob.x, knob.y); // anything pressed in between disarms it
    rig->click(reset.x, reset.y);
    EXPECT_EQ(rig->value(kParamCutoff), 0.9);
    EXPECT_EQ(rig->value(kParamTuning), 100.0);
}

TEST_F(EditorInput, TheVersionTextFiresExactlyOneAuditionShot) {
    plugincore::GuiDelegate* delegate = rig->inst->guiDelegate();
    ASSERT_NE(delegate, nullptr);
    rig->inst->process(512);
    EXPECT_EQ(mbtest::peak(rig->inst->blockLeft()), 0.0f);
    const auto version = EditorRig::versionText();
    rig->click(version.x, version.y);
    EXPECT_EQ(rig->host.requestProcessCount, 1);
    rig->inst->process(512);
    EXPECT_EQ(delegate->guiEventCounter(), 1u);
    EXPECT_GT(mbtest::peak(rig->inst->blockLeft()), 0.0f);
    rig->inst->render(48000, 512);
    EXPECT_EQ(delegate->guiEventCounter(), 1u) << "one click, one shot";
}

// A knob held down when the editor is hidden, closed or destroyed: the host still gets the
// gesture's end, so its automation is not left recording, and the button's later release
// starts nothing.
TEST_F(EditorInput, AGestureInProgressEndsWhenTheEditorGoesAway) {
    struct Case {
        const char* what;
        void (*away)(EditorRig&);
        void (*back)(EditorRig&);
    };
    const Case cases[] = {
        {"hide", [](EditorRig& r) { r.inst->guiHide(); }, [](EditorRig& r) { r.inst->guiShow(); }},
        {"close", [](EditorRig& r) { gui_test::askToClose(r.parent.display(), r.editorWindow()); },
         [](EditorRig& r) { r.inst->guiShow(); }},
        {"destroy", [](EditorRig& r) { r.inst->guiDestroy(); },
         [](EditorRig& r) { ASSERT_TRUE(r.open()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig->hostSets(kParamTuning, 0.0);
        const auto knob = rig->knobOf(kParamTuning);
        rig->input.moveTo(knob.x, knob.y);
        rig->settle();
        rig->input.press(1);
        rig->settle();
        rig->input.moveTo(knob.x, knob.y - 10.0);
        rig->settle();
        c.away(*rig);
        rig->input.release(1);
        rig->settle();
        expectGesture(rig->flushGestures(), kParamTuning, 70.0);
        c.back(*rig);
        rig->settle();
        EXPECT_TRUE(rig->flushGestures().empty());
        EXPECT_EQ(rig->value(kParamTuning), 70.0);
        pause();
    }
}

// The keys the plug-in's note-on events on its output carry.
std::vector<int> noteOnKeys(const mbtest::OutputEvents& out) {
    std::vector<int> keys;
    for (std::size_t i = 0; i < out.events.size(); ++i)
        if (out.header(i)->type == CLAP_EVENT_NOTE_ON)
            keys.push_back(out.as<clap_event_note_t>(i).key);
    return keys;
}

TEST_F(EditorInput, TakingTheKeyboardForgetsTheHeldKeys) {
    // The sequencer plays C on every 16th; a held key transposes it.
    rig->hostSets(kParamMode, static_cast<double>(PlayMode::Sequencer));
    plugincore::PatternAccess* bank = rig->inst->patternAccess();
    Step c;
    c.note = 0;
    for (int i = 0; i < 16; ++i)
        bank->seqSetStep(0, i, c);
    mbtest::Transport transport;
    transport.playing = true;
    const auto play = [&](const mbtest::EventList* keys) {
        mbtest::OutputEvents out;
        rig->inst->render(12000, 500, keys, &out, &transport); // two steps
        return noteOnKeys(out);
    };
    mbtest::EventList hold;
    hold.noteOn(0, 40, 0.8); // held from here on: the host never releases it
    EXPECT_EQ(play(&hold), (std::vector<int>{40, 40}));
    EXPECT_EQ(play(nullptr), (std::vector<int>{40, 40}));

    // A value entry takes the keyboard: the key's release will never reach the plug-in.
    const auto box = rig->valueBoxOf(kParamTuning);
    rig->click(box.x, box.y);
    EXPECT_EQ(play(nullptr), (std::vector<int>{36, 36}));
    rig->input.key(XK_Escape);
    rig->settle();
}

} // namespace
