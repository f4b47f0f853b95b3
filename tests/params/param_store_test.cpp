// The parameter store: every word with one writer, pending values shown until the audio side
// applies them, the dirty flag, modulation, and the editor's edit ring.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "params/param_store.h"

namespace mirzobaltek {
namespace {

const double kCutoffDefault = kParams[kParamCutoff].defaultValue;

// Each case starts from a fresh store, so earlier cases leave nothing behind. Whichever thread
// submits last wins after clamping: editor-then-main shows 0.7, while main-then-editor shows 0.2.
TEST(ParamStore, PendingValuesAreShownUntilAppliedAndTheLaterWins) {
    struct Submit {
        ControlThread from;
        double value;
    };
    struct Case {
        const char* what;
        std::vector<Submit> submits;
        double shown;
    };
    const Case cases[] = {
        {"one editor value", {{ControlThread::Editor, 0.3}}, 0.3},
        {"clamped to the range", {{ControlThread::Editor, 5.0}}, 1.0},
        {"a NaN is the default", {{ControlThread::Main, NAN}}, kCutoffDefault},
        {"editor, then main", {{ControlThread::Editor, 0.2}, {ControlThread::Main, 0.7}}, 0.7},
        {"main, then editor", {{ControlThread::Main, 0.7}, {ControlThread::Editor, 0.2}}, 0.2},
        {"editor twice", {{ControlThread::Editor, 0.2}, {ControlThread::Editor, 0.4}}, 0.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ParamStore store;
        for (const Submit& s : c.submits)
            store.submit(s.from, kParamCutoff, s.value);
        // shownPlain already reports the pending value, while plain keeps the applied one until
        // the handover.
        EXPECT_EQ(store.shownPlain(kParamCutoff), c.shown);
        EXPECT_EQ(store.plain(kParamCutoff), kCutoffDefault) << "not applied before the audio side";
        // acceptHandover plays the audio side taking the pending value, after which plain and
        // shownPlain agree.
        store.acceptHandover();
        EXPECT_EQ(store.plain(kParamCutoff), c.shown);
        EXPECT_EQ(store.shownPlain(kParamCutoff), c.shown);
    }
}

// apply returns whether the value changed, so repeating 0.9 returns false.
TEST(ParamStore, HostValuesAfterAnApplyAreShown) {
    ParamStore store;
    store.submit(ControlThread::Editor, kParamCutoff, 0.3);
    store.acceptHandover();
    EXPECT_TRUE(store.apply(kParamCutoff, 0.9));
    EXPECT_FALSE(store.apply(kParamCutoff, 0.9)) << "the same value again changes nothing";
    EXPECT_EQ(store.shownPlain(kParamCutoff), 0.9);
    // The 0.3 submission was already taken by the first handover, so this second handover leaves
    // the applied 0.9 alone.
    store.acceptHandover();
    EXPECT_EQ(store.plain(kParamCutoff), 0.9) << "an applied value is not handed over again";
    // Id 999 lies outside the table: submit drops it and shownPlain reports 0.0 for it.
    store.submit(ControlThread::Main, 999, 1.0);
    EXPECT_EQ(store.shownPlain(999), 0.0) << "unknown ids are ignored";
}

// takeDirty reads and clears the flag in one call. apply, modulate, submit and requestSync each
// set it again.
TEST(ParamStore, DirtyFlagFollowsEveryChange) {
    ParamStore store;
    EXPECT_TRUE(store.takeDirty()) << "a fresh store syncs the engine once";
    EXPECT_FALSE(store.takeDirty());
    store.apply(kParamDecay, 0.1);
    EXPECT_TRUE(store.takeDirty());
    store.modulate(kParamDecay, 0.1);
    EXPECT_TRUE(store.takeDirty());
    store.submit(ControlThread::Editor, kParamDecay, 0.2);
    EXPECT_TRUE(store.takeDirty());
    // No acceptHandover ran here, yet plain reads 0.2, so takeDirty also hands the pending value
    // over.
    EXPECT_EQ(store.plain(kParamDecay), 0.2);
    store.requestSync();
    EXPECT_TRUE(store.takeDirty());
    EXPECT_FALSE(store.takeDirty());
}

// modulate moves only the real value and clamps it. 5.0 pins the cutoff at 5000 and minus infinity
// at 30, NaN gives the default's real value, and the plain value never changes.
TEST(ParamStore, ModulationIsClampedIntoTheRealValue) {
    ParamStore store;
    store.modulate(kParamCutoff, 5.0);
    EXPECT_DOUBLE_EQ(store.real(kParamCutoff), 5000.0);
    EXPECT_DOUBLE_EQ(store.shownReal(kParamCutoff), 5000.0);
    store.modulate(kParamCutoff, -INFINITY);
    EXPECT_DOUBLE_EQ(store.real(kParamCutoff), 30.0);
    EXPECT_DOUBLE_EQ(store.plain(kParamCutoff), kCutoffDefault);
    EXPECT_DOUBLE_EQ(store.shownPlain(kParamCutoff), kCutoffDefault);
    store.modulate(kParamCutoff, NAN);
    EXPECT_DOUBLE_EQ(store.real(kParamCutoff),
                     plugincore::paramToReal(kParams[kParamCutoff], kCutoffDefault));
}

// Collects the edits in the order drainEdits passes them to the callback.
std::vector<GuiEdit> drained(ParamStore& store) {
    std::vector<GuiEdit> edits;
    store.drainEdits([&](const GuiEdit& e) { edits.push_back(e); });
    return edits;
}

// The constructor argument starts the ring's counter 256 short of the 32-bit wrap, so the first
// 300 pushes cross it and must still drain in order.
TEST(ParamStore, EditRingHolds512InOrderAcrossCounterWrapAround) {
    ParamStore store(0xFFFFFF00u);
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(store.pushEdit(kParamTuning, i, EditKind::SetValue));
    std::vector<GuiEdit> edits = drained(store);
    ASSERT_EQ(edits.size(), 300u);
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(edits[i].value, i);

    // Filling all kEditQueueSize slots makes the next push fail. One drain empties the ring
    // completely, and a second drain finds nothing.
    for (uint32_t i = 0; i < kEditQueueSize; ++i)
        ASSERT_TRUE(store.pushEdit(kParamTuning, 0.0, EditKind::BeginGesture)) << i;
    EXPECT_FALSE(store.pushEdit(kParamTuning, 0.0, EditKind::EndGesture)) << "the ring is full";
    EXPECT_EQ(drained(store).size(), kEditQueueSize);
    EXPECT_TRUE(drained(store).empty());
    EXPECT_TRUE(store.pushEdit(kParamTuning, 0.0, EditKind::EndGesture)) << "freed again";
}

// The editor hands over a run of values while the audio side applies whatever has arrived; once
// both are done the audio side holds the editor's last value.
TEST(ParamStore, TheLastValueArrivesWhileTheAudioSideRuns) {
    ParamStore store;
    std::atomic<bool> done{false};
    constexpr int kValues = 20000;
    // The editor thread submits values that rise from 1/20000 up to exactly 1.0.
    std::thread editor([&] {
        for (int i = 1; i <= kValues; ++i)
            store.submit(ControlThread::Editor, kParamCutoff, i / double(kValues));
        done.store(true);
    });
    double last = 0.0;
    bool rising = true;
    // This loop plays the audio side. takeDirty takes whatever has arrived, and rising turns false
    // if any later reading is below an earlier one.
    while (!done.load()) {
        store.takeDirty();
        const double now = store.plain(kParamCutoff);
        if (now == kCutoffDefault) continue; // nothing applied yet
        rising = rising && now >= last;
        last = now;
    }
    editor.join();
    // The last submissions may land after the loop's final read, so one more takeDirty must bring
    // the value to 1.0.
    store.takeDirty();
    EXPECT_EQ(store.plain(kParamCutoff), 1.0);
    EXPECT_TRUE(rising) << "an older value was applied after a newer one";
}

} // namespace
} // namespace mirzobaltek
