// The undo history on its own, over a real bank: its depth, what makes an entry, and entries it
// must keep or drop rather than apply.

#include <gtest/gtest.h>

#include "gui/bank_fake.h"
#include "gui/core/sequencer/pattern_history.h"
#include "gui/instrument_window.h"
#include "params/param_table.h"

using gui_test::BankPatterns;
using gui_test::FakeDelegate;
using plugincore::PatternHistory;
using plugincore::Step;
using namespace mirzobaltek;

namespace {

class History : public ::testing::Test {
protected:
    FakeDelegate delegate;
    BankPatterns bank{delegate};
    plugincore::WindowSpec spec = windowSpecFor(&bank, nullptr);
    PatternHistory history{delegate, spec};

    // One edit: step s of pattern p gets note n.
    void edit(int p, int s, int n) {
        history.begin(p);
        bank.seqSetStep(p, s, Step{n, 0, false, false, false});
        history.commit();
    }
};

TEST_F(History, KeepsTheNewest256Edits) {
    const PatternBank start = bank.bank();
    for (int i = 0; i < 300; ++i)
        edit(2, i % 128, i % 12);
    EXPECT_EQ(history.undoCount(), PatternHistory::kDepth);
    EXPECT_GE(PatternHistory::kDepth, 100u);
    int undone = 0;
    while (history.undo())
        ++undone;
    EXPECT_EQ(undone, 256);
    // Back to the bank after the 44 edits that fell off the end.
    PatternBank expected = start;
    for (int i = 0; i < 44; ++i)
        expected[static_cast<std::size_t>(2 * kStepCount + i % 128)] =
            Step{i % 12, 0, false, false, false}.pack();
    EXPECT_EQ(bank.bank(), expected);
    while (history.redo())
        ++undone;
    EXPECT_EQ(undone, 512);
}

TEST_F(History, AnEditThatChangesNothingIsNoEntry) {
    history.begin(0);
    bank.seqSetStep(0, 0, bank.seqStep(0, 0));
    history.noteParam(kParamChainLength, -1, 4.0, 4.0);
    history.commit();
    EXPECT_EQ(history.undoCount(), 0u);
}

TEST_F(History, ANewEditEndsTheRedoList) {
    edit(0, 3, 1);
    edit(0, 4, 1);
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(history.redoCount(), 1u);
    edit(0, 5, 1);
    EXPECT_EQ(history.redoCount(), 0u);
    EXPECT_FALSE(history.redo());
}

TEST_F(History, NothingIsUndoneWhileAnEditIsOpen) {
    edit(0, 3, 1);
    history.begin(0);
    EXPECT_FALSE(history.undo());
    history.commit();
    EXPECT_TRUE(history.undo());
}

// A chain setting belongs to the pattern on screen. While a chain keeps another one there, its
// undo waits rather than set the other pattern's value.
TEST_F(History, AChainSettingWaitsForItsPatternToComeOnScreen) {
    history.begin(0);
    bank.chainRepeat(0) = 8.0;
    history.noteParam(kParamChainRepeat, 0, 1.0, 8.0);
    history.commit();
    delegate.set(kParamMode, 1.0);
    bank.chainMode(3) = 1.0; // a chain from pattern 4 runs and shows pattern 6
    delegate.set(kParamPattern, 4.0);
    bank.play(5, 0, 3);
    EXPECT_FALSE(history.undo());
    EXPECT_EQ(history.undoCount(), 1u);
    EXPECT_EQ(bank.chainRepeat(5), 1.0);
    EXPECT_EQ(bank.chainRepeat(0), 8.0);
    bank.stop();
    EXPECT_TRUE(history.undo());
    EXPECT_EQ(bank.chainRepeat(0), 1.0);
}

} // namespace
