// The sequencer view and the bank panel beyond single edits: paging with the playhead and the
// scroll bar, stepping and selecting patterns, the pattern map, what a wheel notch must not do,
// edits that keep to the pattern of their press while a chain moves on, and the undo history's
// limits.

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include "gui/core/sequencer/bank_view.h"
#include "gui/core/sequencer/sequencer_view.h"
#include "gui/seq_view_rig.h"
#include "params/param_table.h"

using gui_test::Gesture;
using gui_test::Point;
using gui_test::SeqRig;
using plugincore::Step;
using plugincore::ToolItem;
using namespace mirzobaltek;

namespace {

constexpr int kModeSequencer = 1;
constexpr int kModeLive = 2;

class SeqView : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gui_test::haveDisplay()) GTEST_SKIP() << "no X server with XTEST";
        rig = std::make_unique<SeqRig>();
    }

    plugincore::SequencerView& view() {
        return *rig->window().window().findView<plugincore::SequencerView>();
    }
    plugincore::PatternEditor& editor() { return view().editor(); }
    Step step(int pattern, int i) { return rig->bank().seqStep(pattern, i); }
    std::vector<Gesture> gesturesOf(std::uint32_t id) {
        std::vector<Gesture> out;
        for (const Gesture& g : rig->delegate().gestures())
            if (g.id == id) out.push_back(g);
        return out;
    }

    std::unique_ptr<SeqRig> rig;
};

TEST_F(SeqView, PressingANoteErasesItAndPressingAgainBringsItBack) {
    const auto t = rig->at();
    rig->click(t.note(3, 2));
    EXPECT_EQ(step(0, 3).note, 2);
    rig->click(t.note(3, 2));
    EXPECT_EQ(step(0, 3).note, -1);
    rig->click(t.note(3, 2));
    EXPECT_EQ(step(0, 3).note, 2);
}

TEST_F(SeqView, APageTurnsWhenThePlayheadLeavesIt) {
    rig->setLength(64);
    rig->setMode(kModeSequencer);
    struct Case {
        int playhead;
        int scroll;
    };
    // 32 columns: steps 1..32, then 33..64, and back when the pattern wraps.
    for (const Case c : {Case{0, 0}, Case{31, 0}, Case{32, 32}, Case{63, 32}, Case{0, 0}}) {
        rig->bank().play(0, c.playhead);
        rig->window().settle();
        EXPECT_EQ(view().scroll(), c.scroll) << "playhead " << c.playhead;
    }
    // Another pattern playing leaves the view where it is.
    rig->bank().play(5, 40);
    rig->window().settle();
    EXPECT_EQ(view().scroll(), 0);
}

TEST_F(SeqView, TheScrollBarPagesAndItsThumbDrags) {
    rig->setLength(128); // 32 columns, 96 steps of scroll
    const auto t = rig->at();
    rig->click(t.track(0.99)); // beside the thumb: one page on
    EXPECT_EQ(view().scroll(), 32);
    rig->click(t.note(0, 0), 5); // the wheel: four steps
    EXPECT_EQ(view().scroll(), 36);
    rig->click(t.note(0, 0), 4);
    rig->click(t.note(0, 0), 4);
    EXPECT_EQ(view().scroll(), 28);
    const Point thumb = t.thumb(28);
    const double travel = t.grid().track().w - t.grid().thumb(0).w;
    rig->drag(thumb, {{thumb.x + travel, thumb.y}}); // to the end
    EXPECT_EQ(view().scroll(), 96);
    rig->drag(t.thumb(96), {{thumb.x - 2.0 * travel, thumb.y}});
    EXPECT_EQ(view().scroll(), 0);
    // A press with the view scrolled edits the step under it.
    rig->click(t.track(0.99));
    rig->click(t.note(40, 4, 32));
    EXPECT_EQ(step(0, 40).note, 4);
}

TEST_F(SeqView, AWheelNotchOvergeneratorMapOrStepButtonsChangesNothing) {
    rig->setMode(kModeLive);
    const auto t = rig->at();
    rig->click(t.tool(ToolItem::Map));
    rig->click(t.pattern(3));
    ASSERT_TRUE(rig->bank().learn(48));
    rig->click(t.tool(ToolItem::Map)); // disarmed again: PREV and NEXT step patterns
    rig->select(4);
    rig->delegate().clearGestures();
    const PatternBank before = rig->bank().bank();
    for (const Point& p : {t.tool(ToolItem::Generate), t.tool(ToolItem::SeedUp),
                           t.tool(ToolItem::SeedDown), t.tool(ToolItem::Map), t.prev(), t.next()})
        for (const int button : {4, 5})
            rig->click(p, button);
    EXPECT_EQ(rig->bank().bank(), before);
    EXPECT_EQ(rig->bank().seqMappedNote(3), 48);
    EXPECT_EQ(rig->bank().seqPattern(), 4);
    EXPECT_TRUE(rig->delegate().gestures().empty());
}

TEST_F(SeqView, PrevNextAndThePatternButtonsSelect) {
    const auto t = rig->at();
    rig->click(t.prev()); // pattern 1 stays pattern 1, the host still hears a gesture
    EXPECT_EQ(rig->bank().seqPattern(), 0);
    EXPECT_EQ(gesturesOf(kParamPattern).size(), 3u);
    rig->click(t.next(), 3);
    EXPECT_EQ(rig->bank().seqPattern(), 1);
    rig->click(t.pattern(41));
    EXPECT_EQ(rig->bank().seqPattern(), 41);
    rig->click(t.pattern(41), 4); // the wheel on a pattern button nudges the selection
    EXPECT_EQ(rig->bank().seqPattern(), 42);
}

TEST_F(SeqView, ThePatternMapLearnsAKeyForAButtonAndForgetsIt) {
    const auto t = rig->at();
    rig->click(t.tool(ToolItem::Map)); // not in Live mode: nothing
    EXPECT_FALSE(editor().mapArmed());

    rig->setMode(kModeLive);
    rig->click(t.tool(ToolItem::Map));
    ASSERT_TRUE(editor().mapArmed());
    rig->click(t.pattern(5));
    EXPECT_EQ(rig->bank().seqLearnTarget(), 5);
    rig->click(t.prev(), 4); // the wheel sets no target
    EXPECT_EQ(rig->bank().seqLearnTarget(), 5);
    ASSERT_TRUE(rig->bank().learn(60)); // a key played: the audio thread maps it
    rig->window().settle();
    EXPECT_EQ(rig->bank().seqMappedNote(5), 60);
    EXPECT_EQ(rig->bank().seqLearnTarget(), -1);

    rig->click(t.next());
    EXPECT_EQ(rig->bank().seqLearnTarget(), -3);
    ASSERT_TRUE(rig->bank().learn(62));
    rig->click(t.prev());
    ASSERT_TRUE(rig->bank().learn(59));
    rig->click(t.prev(), 3); // forgets only PREV's key
    EXPECT_EQ(rig->bank().seqMappedNote(-2), -1);
    EXPECT_EQ(rig->bank().seqMappedNote(-3), 62);
    rig->click(t.pattern(5), 3);
    EXPECT_EQ(rig->bank().seqMappedNote(5), -1);
    EXPECT_EQ(rig->bank().seqPattern(), 0); // the map's presses select nothing

    rig->click(t.tool(ToolItem::Map), 3); // forgets every key
    EXPECT_EQ(rig->bank().seqMappedNote(-3), -1);
    ASSERT_TRUE(editor().mapArmed());
    rig->click(t.pattern(2));
    rig->setMode(kModeSequencer); // leaving Live mode disarms at the next tick
    EXPECT_FALSE(editor().mapArmed());
    EXPECT_EQ(rig->bank().seqLearnTarget(), -1);
}

// A chain moving on puts another pattern on screen; a stroke begun on the first stays on it.
TEST_F(SeqView, ADragKeepsToThePatternOfItsPress) {
    rig->setMode(kModeSequencer);
    rig->bank().chainMode(0) = 1; // Next: the view follows the playing pattern
    rig->bank().play(0, 0);
    rig->window().settle();
    const PatternSteps second = rig->bank().pattern(1);
    const auto t = rig->at();
    rig->press(t.note(3, 7));
    rig->moveTo(t.note(5, 7));
    rig->bank().play(1, 0);
    rig->moveTo(t.note(7, 7));
    rig->release();
    EXPECT_EQ(rig->bank().pattern(1), second);
    for (int i = 3; i <= 7; ++i) {
        EXPECT_EQ(step(0, i).note, 7) << i;
        EXPECT_EQ(step(0, i).slide, i != 7) << i;
    }
    rig->window().settle();
    EXPECT_EQ(editor().shownPattern(), 1); // the view follows the chain again
    rig->undo();
    EXPECT_EQ(step(0, 3).note, -1); // the whole stroke was one step on pattern 1
}

TEST_F(SeqView, AChainRowDragEndsWhenItsPatternLeavesTheScreen) {
    rig->setMode(kModeSequencer);
    rig->bank().chainMode(0) = 1;
    rig->bank().chainMode(1) = 1;
    rig->bank().play(0, 0);
    rig->window().settle();
    const Point box = rig->at().chain(1, 0);
    rig->press(box);
    rig->moveTo({box.x, box.y - 20.0}); // 1 + 25.5 rounds to 27
    rig->bank().play(1, 0);
    rig->moveTo({box.x, box.y - 60.0});
    rig->release();
    EXPECT_EQ(rig->bank().chainRepeat(0), 27.0);
    EXPECT_EQ(rig->bank().chainRepeat(1), 1.0);
    const std::vector<Gesture> g = gesturesOf(kParamChainRepeat);
    ASSERT_EQ(g.size(), 3u);
    EXPECT_EQ(g.back().kind, Gesture::End);
}

TEST_F(SeqView, UndoOfAChainSettingBringsItsPatternBack) {
    const auto t = rig->at();
    rig->click(t.chain(1, 1)); // pattern 1's repeat: 2
    rig->select(9);
    rig->undo();
    EXPECT_EQ(rig->bank().seqPattern(), 0);
    EXPECT_EQ(rig->bank().chainRepeat(0), 1.0);
    EXPECT_EQ(rig->bank().chainRepeat(9), 1.0);
}

// The history describes the bank as the editor left it; a bank changed behind its back (a preset
// or a state loaded) is not written over with old steps.
TEST_F(SeqView, AnEditMadeElsewhereEndsTheHistory) {
    const auto t = rig->at();
    rig->click(t.note(3, 2));
    PatternSteps loaded{};
    loaded.fill(kEmptyStep);
    loaded[3] = Step{9, 0, false, false, false}.pack();
    rig->bank().setPattern(0, loaded);
    rig->undo();
    EXPECT_EQ(rig->bank().pattern(0), loaded);
    rig->click(t.note(4, 2)); // a new history starts
    rig->undo();
    EXPECT_EQ(rig->bank().pattern(0), loaded);
}

TEST_F(SeqView, AnOpenTextFieldKeepsTheUndoKeys) {
    const auto t = rig->at();
    rig->click(t.note(3, 2));
    rig->click(t.tool(ToolItem::Seed)); // the seed entry opens and takes the keyboard
    ASSERT_TRUE(rig->window().window().holdsKeyboard());
    rig->undo();
    EXPECT_EQ(step(0, 3).note, 2);
    rig->window().key(XK_Escape);
    rig->window().settle();
    rig->undo();
    EXPECT_EQ(step(0, 3).note, -1);
}

TEST_F(SeqView, RotatingAOneStepPatternDoesNothing) {
    rig->setLength(1);
    const PatternBank before = rig->bank().bank();
    rig->click(rig->at().tool(ToolItem::RotateRight));
    EXPECT_EQ(rig->bank().bank(), before);
    rig->undo(); // and leaves nothing to undo
    rig->undo();
    EXPECT_EQ(rig->bank().bank(), before);
}

TEST_F(SeqView, TheSeedIsTyped) {
    const auto t = rig->at();
    rig->click(t.tool(ToolItem::Seed));
    rig->window().type("4242");
    rig->window().key(XK_Return);
    rig->window().settle();
    EXPECT_EQ(rig->bank().seqSeed(), 4242u);
}

// With a single pattern there is no bank panel: the sequencer takes the width.
TEST(SeqWithoutBank, NoPanelAndNoStepButtons) {
    if (!gui_test::haveDisplay()) GTEST_SKIP() << "no X server with XTEST";
    gui_test::WindowRig rig(
        [](plugincore::WindowSpec& spec, gui_test::WindowRig&) { spec.patternCount = 1; });
    auto* bank = rig.window().findView<plugincore::BankView>();
    ASSERT_NE(bank, nullptr);
    for (const plugincore::Rect& r : {bank->prevRect(), bank->nextRect()}) {
        EXPECT_EQ(r.w, 0.0);
        EXPECT_EQ(r.h, 0.0);
    }
    const gui_test::SeqTargets t(rig.spec(), 16);
    EXPECT_GT(t.grid().gridWidth(), 1300.0);
}

} // namespace
