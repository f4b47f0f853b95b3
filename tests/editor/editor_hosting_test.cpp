// The editor's life as the host sees it through the gui and timer-support extensions: which
// windows it may ask for, one window and one clock per instance, the host's timer or the
// editor's own clock thread, the order of teardown, sizes and scales, the advanced view asking
// the host for room and coming back with the state.

#include <gtest/gtest.h>

#include <pthread.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "editor/editor_rig.h"
#include "params/param_table.h"

using editor_test::clockThreads;
using editor_test::EditorRig;
using editor_test::RigOptions;
using namespace mirzobaltek;

namespace {

// Every test here opens real X windows and drives them with synthetic input, so each one is
// skipped when no such display is available.
class EditorHosting : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gui_test::haveDisplay()) GTEST_SKIP() << "no X server with XTEST";
    }
};

// The rig's editor stays unopened, so the test makes its own guiCreate calls; timerSupport picks
// whether the host offers timers or the editor runs its own clock thread.
RigOptions closed(bool timerSupport = true) {
    RigOptions o;
    o.timerSupport = timerSupport;
    o.open = false;
    return o;
}

// A failing guiGetSize is recorded as a test failure, and the pair then comes back as {0, 0}.
std::pair<uint32_t, uint32_t> sizeOf(mbtest::Instance& inst) {
    uint32_t w = 0, h = 0;
    EXPECT_TRUE(inst.guiGetSize(&w, &h));
    return {w, h};
}

// A right-click on the cutoff knob: a reset the editor makes only when it ticks.
void pokeCutoff(EditorRig& rig) {
    // The cutoff is first moved away from its default, so a reset back to the default can be seen.
    rig.hostSets(kParamCutoff, 0.9);
    const auto knob = rig.knobOf(kParamCutoff);
    rig.input.moveTo(knob.x, knob.y);
    // Button 3 is the right mouse button in X.
    rig.input.press(3);
    rig.input.release(3);
    // The synthetic events are flushed to the server here, but the reset only happens when the
    // editor next ticks.
    rig.parent.sync();
}

bool cutoffWasReset(EditorRig& rig) {
    // The comparison is exact, so a value that is merely close to the table default does not count
    // as a reset.
    return rig.value(kParamCutoff) == kParams[kParamCutoff].defaultValue;
}

// Each refused combination (a floating x11 window, another API, a null API) must also make
// guiCreate fail without leaving a new top-level window.
TEST_F(EditorHosting, OnlyAnEmbeddedX11Window) {
    EditorRig rig(closed());
    const clap_plugin_gui_t* gui = rig.inst->gui();
    ASSERT_NE(gui, nullptr);
    const clap_plugin_t* p = rig.inst->clapPlugin();
    struct Case {
        const char* api;
        bool floating;
        bool supported;
    };
    for (const Case& c : {Case{"x11", false, true}, Case{"x11", true, false},
                          Case{"cocoa", false, false}, Case{"wayland", false, false},
                          Case{"win32", false, false}, Case{nullptr, false, false}}) {
        SCOPED_TRACE(testing::Message() << (c.api ? c.api : "null") << " floating " << c.floating);
        EXPECT_EQ(gui->is_api_supported(p, c.api, c.floating), c.supported);
        if (c.supported) continue;
        const std::size_t windows = rig.parent.topLevelCount();
        EXPECT_FALSE(rig.inst->guiCreate(c.api, c.floating));
        EXPECT_EQ(rig.parent.topLevelCount(), windows);
    }
    // None of the refused creates may have registered a host timer.
    EXPECT_EQ(rig.host.registerTimerCount, 0);
    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE(gui->get_preferred_api(p, &api, &floating));
    EXPECT_STREQ(api, CLAP_WINDOW_API_X11);
    EXPECT_FALSE(floating);
    // A preferred-api query with either out-pointer null is refused rather than written through.
    EXPECT_FALSE(gui->get_preferred_api(p, nullptr, &floating));
    EXPECT_FALSE(gui->get_preferred_api(p, &api, nullptr));
    EXPECT_TRUE(rig.inst->guiCanResize());
}

// With no editor created, destroying twice does nothing, and every getter and setter returns
// false.
TEST_F(EditorHosting, WithoutAWindowEveryCallFailsHarmlessly) {
    EditorRig rig(closed());
    rig.inst->guiDestroy();
    rig.inst->guiDestroy();
    uint32_t w = 100, h = 100;
    clap_gui_resize_hints_t hints{};
    EXPECT_FALSE(rig.inst->guiSetScale(1.0));
    EXPECT_FALSE(rig.inst->guiGetSize(&w, &h));
    EXPECT_FALSE(rig.inst->guiResizeHints(&hints));
    EXPECT_FALSE(rig.inst->guiAdjustSize(&w, &h));
    // The width still holding 100 shows that the refused adjust wrote nothing back.
    EXPECT_EQ(w, 100u);
    EXPECT_FALSE(rig.inst->guiSetSize(1440, 765));
    EXPECT_FALSE(rig.inst->guiSetParent(rig.parent.id()));
    EXPECT_FALSE(rig.inst->guiSetTransient(rig.parent.id()));
    rig.inst->guiSuggestTitle("MirzoBaltek");
    EXPECT_FALSE(rig.inst->guiShow());
    EXPECT_FALSE(rig.inst->guiHide());
    // A tick with no editor neither ticks anything nor unregisters a timer.
    rig.inst->onTimer(1);
    EXPECT_EQ(rig.host.unregisterTimerCount, 0);
    EXPECT_EQ(clockThreads(), 0);
}

// Null out-pointers, null windows and a parent given under a non-x11 or null API are all refused
// on an open editor. Afterwards the editor must still be embedded and must still answer input.
TEST_F(EditorHosting, NullAndForeignArgumentsAreRefused) {
    EditorRig rig;
    const clap_plugin_gui_t* gui = rig.inst->gui();
    const clap_plugin_t* p = rig.inst->clapPlugin();
    uint32_t w = 0;
    EXPECT_FALSE(gui->get_size(p, nullptr, &w));
    EXPECT_FALSE(gui->get_size(p, &w, nullptr));
    EXPECT_FALSE(gui->adjust_size(p, nullptr, &w));
    EXPECT_FALSE(gui->adjust_size(p, &w, nullptr));
    EXPECT_FALSE(gui->get_resize_hints(p, nullptr));
    EXPECT_FALSE(gui->set_parent(p, nullptr));
    EXPECT_FALSE(gui->set_transient(p, nullptr));
    EXPECT_FALSE(rig.inst->guiSetParent(rig.parent.id(), "win32"));
    EXPECT_FALSE(rig.inst->guiSetParent(rig.parent.id(), nullptr));
    gui->suggest_title(p, nullptr);
    EXPECT_TRUE(rig.inst->guiSetTransient(rig.parent.id()));
    rig.inst->guiSuggestTitle("MirzoBaltek 1");
    // Still embedded where it was, and still working.
    EXPECT_NE(rig.editorWindow(), 0u);
    pokeCutoff(rig);
    rig.settle();
    EXPECT_TRUE(cutoffWasReset(rig));
}

// The host window is destroyed at the end of the inner scope, so gone names a window that no
// longer exists. Parenting to it must fail, and a later parent that exists must still work.
TEST_F(EditorHosting, AStaleParentIsAFailureNotACrash) {
    EditorRig rig(closed());
    ASSERT_TRUE(rig.inst->guiCreate());
    unsigned long gone = 0;
    {
        const mbtest::HostWindow window(200, 100);
        gone = window.id();
    }
    EXPECT_FALSE(rig.inst->guiSetParent(gone));
    EXPECT_TRUE(rig.inst->guiSetParent(rig.parent.id()));
    EXPECT_NE(rig.editorWindow(), 0u);
}

// A second guiCreate must be a no-op in both clock modes: no second window, timer or thread.
TEST_F(EditorHosting, CreateTwiceLeavesOneWindowAndOneClock) {
    for (const bool timers : {true, false}) {
        SCOPED_TRACE(timers ? "host timer" : "clock thread");
        EditorRig rig(closed(timers));
        const std::size_t before = rig.parent.topLevelCount();
        ASSERT_TRUE(rig.inst->guiCreate());
        const std::size_t once = rig.parent.topLevelCount();
        EXPECT_GT(once, before);
        ASSERT_TRUE(rig.inst->guiCreate());
        EXPECT_EQ(rig.parent.topLevelCount(), once);
        EXPECT_EQ(rig.host.registerTimerCount, timers ? 1 : 0);
        EXPECT_EQ(rig.host.timers.size(), timers ? 1u : 0u);
        EXPECT_EQ(clockThreads(), timers ? 0 : 1);
        // With host timers the editor asks for a 33 ms period; 0 means no timer was ever
        // registered.
        EXPECT_EQ(rig.host.lastTimerPeriod, timers ? 33u : 0u);
        rig.inst->guiDestroy();
        EXPECT_EQ(rig.parent.topLevelCount(), before);
    }
}

// Three ticks with an id that is not the editor's, each spaced as settle spaces its own, must
// leave the cutoff untouched. Only the rig's settle makes the reset appear.
TEST_F(EditorHosting, AHostTimerTicksTheEditorAndAForeignIdDoesNothing) {
    EditorRig rig;
    EXPECT_EQ(clockThreads(), 0);
    ASSERT_EQ(rig.host.timers.size(), 1u);
    const clap_id ours = *rig.host.timers.begin();
    pokeCutoff(rig);
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2)); // as long as settle waits
        rig.inst->onTimer(ours + 1);
    }
    EXPECT_FALSE(cutoffWasReset(rig));
    rig.settle();
    EXPECT_TRUE(cutoffWasReset(rig));
    EXPECT_EQ(clockThreads(), 0);
}

// The editor falls back to its own clock thread in two cases: when the host offers no timer
// support, and when it offers timers but registering one fails.
TEST_F(EditorHosting, WithoutHostTimersTheEditorRunsItsOwnClock) {
    struct Case {
        const char* what;
        bool offered;
        bool works;
    };
    for (const Case& c :
         {Case{"no timer support", false, true}, Case{"timers refused", true, false}}) {
        SCOPED_TRACE(c.what);
        RigOptions o = closed(c.offered);
        EditorRig rig(o);
        rig.host.timersWork = c.works;
        // The rig lets the clock thread do the ticking exactly when the host has no timers.
        rig.options.timerSupport = false;
        ASSERT_TRUE(rig.open());
        EXPECT_EQ(clockThreads(), 1);
        EXPECT_TRUE(rig.host.timers.empty());
        pokeCutoff(rig);
        // The clock thread ticks on its own schedule, so the reset is polled for instead of
        // expected at once.
        EXPECT_TRUE(rig.waitUntil([&] { return cutoffWasReset(rig); }));
        rig.inst->guiDestroy();
        // Joined before destroy returned, and the window gone with it (the editor's connection
        // is closed, which waits for the server).
        EXPECT_EQ(clockThreads(), 0);
        EXPECT_TRUE(rig.parent.children().empty());
        // No host timer was registered in either case, so none may be unregistered.
        EXPECT_EQ(rig.host.unregisterTimerCount, 0);
    }
}

// With host timers, destroy unregisters the timer and a reopen registers a new one under a new id;
// a tick with the stale id must do nothing. Without host timers, destroy stops the clock thread
// and a reopen starts a fresh one.
TEST_F(EditorHosting, DestroyThenCreateStartsAFreshClock) {
    {
        EditorRig rig;
        const clap_id first = *rig.host.timers.begin();
        rig.inst->guiDestroy();
        EXPECT_EQ(rig.host.unregisterTimerCount, 1);
        EXPECT_TRUE(rig.host.timers.empty());
        EXPECT_TRUE(rig.parent.children().empty());
        ASSERT_TRUE(rig.open());
        EXPECT_EQ(rig.host.registerTimerCount, 2);
        ASSERT_EQ(rig.host.timers.size(), 1u);
        const clap_id second = *rig.host.timers.begin();
        EXPECT_NE(second, first);
        pokeCutoff(rig);
        rig.inst->onTimer(first); // the old timer no longer ticks anything
        EXPECT_FALSE(cutoffWasReset(rig));
        rig.settle();
        EXPECT_TRUE(cutoffWasReset(rig));
    }
    {
        EditorRig rig(RigOptions{false, 1.0, true});
        rig.inst->guiDestroy();
        EXPECT_EQ(clockThreads(), 0);
        ASSERT_TRUE(rig.open());
        EXPECT_EQ(clockThreads(), 1);
        pokeCutoff(rig);
        EXPECT_TRUE(rig.waitUntil([&] { return cutoffWasReset(rig); }));
    }
}

// Makes every thread started without attributes of its own ask for an impossible stack, so
// that starting one fails, until the end of the scope.
class ThreadsCannotStart {
public:
    // The process-wide default thread attributes are saved, then replaced by attributes asking for
    // a 2^50-byte stack, which thread creation cannot satisfy. This uses the glibc non-portable
    // pthread calls.
    ThreadsCannotStart() {
        pthread_getattr_default_np(&saved_);
        pthread_attr_t huge;
        pthread_attr_init(&huge);
        pthread_attr_setstacksize(&huge, std::size_t{1} << 50);
        pthread_setattr_default_np(&huge);
        pthread_attr_destroy(&huge);
    }
    // The saved defaults are put back, then the attribute object that pthread_getattr_default_np
    // filled in is released.
    ~ThreadsCannotStart() {
        pthread_setattr_default_np(&saved_);
        pthread_attr_destroy(&saved_);
    }

private:
    pthread_attr_t saved_;
};

// guiCreate must fail when its clock thread cannot start, leaving no window and no thread behind.
// Once the defaults are restored, opening again must succeed and start exactly one thread.
TEST_F(EditorHosting, AClockThreadThatCannotStartFailsCreateCleanly) {
    EditorRig rig(closed(false));
    const std::size_t windows = rig.parent.topLevelCount();
    {
        ThreadsCannotStart noThreads;
        EXPECT_FALSE(rig.inst->guiCreate());
    }
    EXPECT_EQ(rig.parent.topLevelCount(), windows);
    EXPECT_EQ(clockThreads(), 0);
    EXPECT_FALSE(rig.inst->guiShow()); // no window was left behind
    ASSERT_TRUE(rig.open());           // and it can be asked again
    EXPECT_EQ(clockThreads(), 1);
}

// Resetting the instance without calling guiDestroy must still tear the editor down in both modes:
// thread joined, host timer unregistered if there was one, and child window gone.
TEST_F(EditorHosting, DestroyingTheInstanceClosesTheEditorFirst) {
    for (const bool timers : {true, false}) {
        SCOPED_TRACE(timers ? "host timer" : "clock thread");
        EditorRig rig(RigOptions{timers, 1.0, true});
        ASSERT_NE(rig.editorWindow(), 0u);
        rig.inst.reset();
        EXPECT_EQ(clockThreads(), 0);
        EXPECT_TRUE(rig.host.timers.empty());
        EXPECT_EQ(rig.host.unregisterTimerCount, timers ? 1 : 0);
        EXPECT_TRUE(rig.parent.children().empty());
    }
}

// The editor defaults to 1440x765 with a locked aspect ratio. Its scale is clamped to the range
// 0.5 to 4 and fitted inside the asked box. For example, 100x100 clamps to 0.5, giving 720 by
// 382.5, which rounds to 383. 10000x10000 clamps to 4, giving 5760x3060. 2880x5000 is limited by
// width to 2.0, giving 2880x1530.
TEST_F(EditorHosting, SizesAndScales) {
    EditorRig rig;
    EXPECT_EQ(sizeOf(*rig.inst), std::make_pair(1440u, 765u));
    clap_gui_resize_hints_t hints{};
    ASSERT_TRUE(rig.inst->guiResizeHints(&hints));
    EXPECT_TRUE(hints.can_resize_horizontally);
    EXPECT_TRUE(hints.can_resize_vertically);
    EXPECT_TRUE(hints.preserve_aspect_ratio);
    EXPECT_EQ(hints.aspect_ratio_width, 1440u);
    EXPECT_EQ(hints.aspect_ratio_height, 765u);

    struct Fit {
        uint32_t w, h, fitW, fitH;
    };
    for (const Fit& f :
         {Fit{100, 100, 720, 383}, Fit{10000, 10000, 5760, 3060}, Fit{2880, 5000, 2880, 1530}}) {
        uint32_t w = f.w, h = f.h;
        ASSERT_TRUE(rig.inst->guiAdjustSize(&w, &h));
        EXPECT_EQ(std::make_pair(w, h), std::make_pair(f.fitW, f.fitH));
    }
    EXPECT_EQ(sizeOf(*rig.inst), std::make_pair(1440u, 765u)); // adjusting changes nothing

    // What the window does not apply is refused; the nearest size it takes is reported.
    EXPECT_FALSE(rig.inst->guiSetScale(0.4));
    EXPECT_FALSE(rig.inst->guiSetScale(4.5));
    EXPECT_EQ(sizeOf(*rig.inst), std::make_pair(1440u, 765u));
    EXPECT_TRUE(rig.inst->guiSetScale(2.0));
    EXPECT_EQ(sizeOf(*rig.inst), std::make_pair(2880u, 1530u));
    // 100x100 is below the smallest scale, so it is refused, yet the window still moves to the
    // nearest size it takes, 720x383.
    EXPECT_FALSE(rig.inst->guiSetSize(100, 100));
    EXPECT_EQ(sizeOf(*rig.inst), std::make_pair(720u, 383u));
    EXPECT_TRUE(rig.inst->guiSetSize(1440, 765));
    // The X window follows the accepted size asynchronously, so its geometry and mapping are
    // polled.
    EXPECT_TRUE(rig.waitUntil([&] {
        const auto g = rig.editorGeometry();
        return g.width == 1440 && g.height == 765 && g.mapped;
    }));
    EXPECT_TRUE(rig.inst->guiHide());
    EXPECT_TRUE(rig.waitUntil([&] { return !rig.editorGeometry().mapped; }));
    EXPECT_TRUE(rig.inst->guiShow());
    EXPECT_TRUE(rig.waitUntil([&] { return rig.editorGeometry().mapped; }));
}

// One combination of host timers or clock thread, whether the host calls set_size from within
// request_resize, and the starting scale.
struct AdvancedCase {
    bool timers;
    bool hostAnswersAtOnce; // set_size from inside request_resize
    double scale;
};

// Clicking the advanced button must raise the unscaled height from 765 to 1037. It must ask the
// host exactly once, with the scaled size, change the hints, and be saved in the state. A new
// instance loaded from that state must then open advanced without asking the host.
TEST_F(EditorHosting, AdvancedResizesAsksTheHostAndComesBackWithTheState) {
    for (const AdvancedCase& c : {AdvancedCase{true, false, 1.0}, AdvancedCase{true, true, 1.0},
                                  AdvancedCase{false, true, 1.0}, AdvancedCase{true, false, 1.25},
                                  AdvancedCase{false, false, 1.25}}) {
        SCOPED_TRACE(testing::Message()
                     << (c.timers ? "host timer" : "clock thread")
                     << (c.hostAnswersAtOnce ? ", answered at once" : "") << ", scale " << c.scale);
        mbtest::OStream saved;
        {
            EditorRig rig(RigOptions{c.timers, c.scale, true});
            if (c.hostAnswersAtOnce) rig.host.answerResizeWith = rig.inst->clapPlugin();
            const auto button = rig.advancedButton();
            rig.click(button.x, button.y);
            // The clock thread may come to it a little later on a busy machine.
            ASSERT_TRUE(rig.waitUntil([&] {
                const auto r = rig.host.resizeRecord();
                return r.requests > 0 && (!c.hostAnswersAtOnce || r.setSizeAnswers > 0);
            }));
            // floor(x + 0.5) rounds halves up: at scale 1.25 this gives 1800 by 1296.25, which
            // becomes 1800x1296.
            const auto w = static_cast<uint32_t>(std::floor(1440 * c.scale + 0.5));
            const auto h = static_cast<uint32_t>(std::floor(1037 * c.scale + 0.5));
            const mbtest::Host::ResizeRecord r = rig.host.resizeRecord();
            EXPECT_EQ(r.requests, 1);
            // The aspect ratio changes with the advanced view, so the hints must be announced as
            // changed at least once.
            EXPECT_GE(r.hintsChanged, 1);
            EXPECT_EQ(r.width, w);
            EXPECT_EQ(r.height, h);
            if (c.hostAnswersAtOnce) {
                EXPECT_EQ(r.setSizeAnswers, 1);
                EXPECT_TRUE(r.lastSetSizeAnswer);
            }
            EXPECT_EQ(sizeOf(*rig.inst), std::make_pair(w, h));
            EXPECT_TRUE(rig.waitUntil([&] {
                const auto g = rig.editorGeometry();
                return g.width == static_cast<int>(w) && g.height == static_cast<int>(h);
            }));
            clap_gui_resize_hints_t hints{};
            ASSERT_TRUE(rig.inst->guiResizeHints(&hints));
            EXPECT_EQ(hints.aspect_ratio_height, 1037u);
            const auto* state =
                static_cast<const clap_plugin_state_t*>(rig.inst->extension(CLAP_EXT_STATE));
            // The state is saved while the advanced view is open, inside the scope, before the rig
            // and its instance are destroyed.
            ASSERT_TRUE(state->save(rig.inst->clapPlugin(), saved.clap()));
        }
        EditorRig next(closed(c.timers));
        mbtest::IStream in(saved.data);
        const auto* state =
            static_cast<const clap_plugin_state_t*>(next.inst->extension(CLAP_EXT_STATE));
        ASSERT_TRUE(state->load(next.inst->clapPlugin(), in.clap()));
        ASSERT_TRUE(next.open());
        // The loaded instance opens at the unscaled advanced size, 1440x1037, whatever scale the
        // saving rig used.
        EXPECT_EQ(sizeOf(*next.inst), std::make_pair(1440u, 1037u)) << "opens advanced";
        EXPECT_EQ(next.host.resizeRecord().requests, 0);
    }
}

} // namespace
