// The editor window as the plug-in and the host see it: sizes and scales, the advanced view and
// its resize request, hiding and closing, embedding, the keyboard grab, and X failures that
// must not take the host down.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <sys/socket.h>

#include "gui/core/window/x11_window.h"
#include "gui/instrument_window.h"
#include "gui/window_rig.h"
#include "params/param_table.h"
#include "presets/preset_test_support.h"

using gui_test::Gesture;
using gui_test::WindowRig;
using namespace mirzobaltek;

namespace {

class WindowLifecycle : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gui_test::haveDisplay()) GTEST_SKIP() << "no X server with XTEST";
    }
};

std::pair<unsigned, unsigned> sizeOf(plugincore::Gui& gui) {
    unsigned w = 0, h = 0;
    gui.size(&w, &h);
    return {w, h};
}

std::pair<unsigned, unsigned> fit(plugincore::Gui& gui, unsigned w, unsigned h) {
    gui.fitSize(&w, &h);
    return {w, h};
}

constexpr double kAdvancedX = 518.0 + 52.0;
constexpr double kBarMiddleY = 671.0 + 16.0;

TEST_F(WindowLifecycle, FitSizeKeepsTheAspectBetweenHalfAndFourTimes) {
    WindowRig rig;
    plugincore::Gui& gui = rig.window();
    EXPECT_EQ(fit(gui, 100, 100), std::make_pair(720u, 383u));
    EXPECT_EQ(fit(gui, 10000, 10000), std::make_pair(5760u, 3060u));
    EXPECT_EQ(fit(gui, 2880, 5000), std::make_pair(2880u, 1530u));
    EXPECT_EQ(sizeOf(gui), std::make_pair(1440u, 765u)); // fitting changes nothing
    unsigned h = 7;
    gui.fitSize(nullptr, &h);
    EXPECT_EQ(h, 7u);
    gui.size(nullptr, nullptr);
    gui.designSize(nullptr, &h);
    EXPECT_EQ(h, 765u);
}

TEST_F(WindowLifecycle, SetScaleRefusesWhatItDoesNotApply) {
    WindowRig rig;
    plugincore::Gui& gui = rig.window();
    EXPECT_FALSE(gui.setScale(0.4));
    EXPECT_FALSE(gui.setScale(4.5));
    EXPECT_FALSE(gui.setScale(std::nan("")));
    EXPECT_EQ(sizeOf(gui), std::make_pair(1440u, 765u));
    EXPECT_TRUE(gui.setScale(1.0005)); // within the step: already in effect
    EXPECT_EQ(sizeOf(gui), std::make_pair(1440u, 765u));
    EXPECT_TRUE(gui.setScale(2.0));
    EXPECT_EQ(sizeOf(gui), std::make_pair(2880u, 1530u));
    rig.settle();
    XWindowAttributes a{};
    XGetWindowAttributes(rig.display(), rig.window().xWindow(), &a);
    EXPECT_EQ(a.width, 2880);
    EXPECT_EQ(a.height, 1530);
}

TEST_F(WindowLifecycle, ResizeAppliesTheNearestSizeAndSaysWhetherItWasTheOneAsked) {
    WindowRig rig;
    plugincore::Gui& gui = rig.window();
    EXPECT_TRUE(gui.resize(720, 383));
    EXPECT_EQ(sizeOf(gui), std::make_pair(720u, 383u));
    EXPECT_FALSE(gui.resize(1000, 1000)); // another aspect: the width decides
    EXPECT_EQ(sizeOf(gui), std::make_pair(1000u, 531u));
    EXPECT_FALSE(gui.resize(100, 50)); // below half size
    EXPECT_EQ(sizeOf(gui), std::make_pair(720u, 383u));
    // Whatever fitSize proposes, resize takes.
    for (unsigned w = 700; w < 3000; w += 97) {
        const auto [fw, fh] = fit(gui, w, w);
        EXPECT_TRUE(gui.resize(fw, fh)) << w;
    }
}

TEST_F(WindowLifecycle, AdvancedGrowsTheWindowAndAsksTheHost) {
    WindowRig rig;
    // A host that answers the request at once: its own window grows and it sets the size.
    rig.host.onRequest = [&](unsigned w, unsigned h) {
        XResizeWindow(rig.display(), rig.parent(), w, h);
        EXPECT_TRUE(rig.window().resize(w, h));
    };
    rig.click(kAdvancedX, kBarMiddleY);
    EXPECT_TRUE(rig.host.advancedOpen.load());
    EXPECT_EQ(sizeOf(rig.window()), std::make_pair(1440u, 1037u));
    ASSERT_EQ(rig.host.requests().size(), 1u);
    EXPECT_EQ(rig.host.requests()[0], std::make_pair(1440u, 1037u));

    // The advanced rows are live now.
    const auto knob = rig.knobOf(kParamDrift);
    rig.click(knob.x, knob.y, 4);
    EXPECT_NEAR(rig.delegate.value(kParamDrift), 0.02, 1e-9);

    rig.click(kAdvancedX, kBarMiddleY);
    EXPECT_FALSE(rig.host.advancedOpen.load());
    EXPECT_EQ(sizeOf(rig.window()), std::make_pair(1440u, 765u));
    EXPECT_EQ(rig.host.requests().back(), std::make_pair(1440u, 765u));
}

TEST_F(WindowLifecycle, TheWindowFollowsTheHostsAdvancedFlag) {
    WindowRig rig(2.0);
    rig.host.advancedOpen = true; // a state load, say
    rig.settle();
    EXPECT_TRUE(rig.window().isAdvancedOpen());
    EXPECT_EQ(sizeOf(rig.window()), std::make_pair(2880u, 2074u));
    ASSERT_EQ(rig.host.requests().size(), 1u);
    EXPECT_EQ(rig.host.requests()[0], std::make_pair(2880u, 2074u));
}

TEST_F(WindowLifecycle, WithoutAHostThereIsNoAdvancedView) {
    WindowRig rig([](plugincore::WindowSpec& spec, WindowRig&) { spec.host = nullptr; });
    rig.click(kAdvancedX, kBarMiddleY);
    EXPECT_EQ(sizeOf(rig.window()), std::make_pair(1440u, 765u));
    // Rows 2 and 3 are not there: the place of the first advanced row is empty.
    rig.click(60.0, 760.0, 3);
    EXPECT_TRUE(rig.delegate.gestures().empty());
}

TEST_F(WindowLifecycle, AMenuNearTheBottomOpensUpwards) {
    // Without pattern areas the advanced rows start at 386; a window ending at 660 leaves no
    // room below the MODS row's upper menu box (563..585) for its three items.
    WindowRig rig([](plugincore::WindowSpec& spec, WindowRig& r) {
        spec.patterns = nullptr;
        spec.advancedHeight = 660;
        r.host.advancedOpen = true;
    });
    const auto box = rig.menuBoxOf(kParamSweepSpeed);
    ASSERT_EQ(box.y, 563.0 + 11.0);
    rig.click(box.x, box.y);
    // Opened above: 68 high, ending 2 above the box; its third item ("Slow") at 533..553.
    rig.click(box.x, 543.0);
    EXPECT_EQ(rig.delegate.value(kParamSweepSpeed), 2.0);
}

TEST_F(WindowLifecycle, ACloseRequestHidesAndShowBringsItBack) {
    WindowRig rig;
    rig.delegate.set(kParamCutoff, 0.25);
    rig.settle();
    ASSERT_TRUE(rig.mapped());
    gui_test::askToClose(rig.display(), rig.window().xWindow());
    rig.settle();
    EXPECT_FALSE(rig.mapped());
    rig.window().show();
    rig.settle();
    EXPECT_TRUE(rig.mapped());
    EXPECT_EQ(rig.delegate.value(kParamCutoff), 0.25);
}

TEST_F(WindowLifecycle, EmbeddingIntoAWindowThatIsGoneFails) {
    WindowRig rig;
    Display* d = rig.display();
    const Window stale = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(d, stale);
    XSync(d, False);
    EXPECT_FALSE(rig.window().embed(stale));
    // The window still works, and a good parent is taken.
    EXPECT_TRUE(rig.window().embed(rig.parent()));
    rig.click(rig.knobOf(kParamCutoff).x, rig.knobOf(kParamCutoff).y, 4);
    EXPECT_FALSE(rig.delegate.gestures().empty());
}

int gHostErrors = 0;
int countHostError(Display*, XErrorEvent*) {
    ++gHostErrors;
    return 0;
}

TEST_F(WindowLifecycle, OtherConnectionsKeepTheirErrorHandler) {
    const XErrorHandler hostHandler = XSetErrorHandler(countHostError);
    gHostErrors = 0;
    {
        WindowRig rig;
        // An error on the host's connection reaches the host's handler, not the window's.
        XDestroyWindow(rig.display(), 0x7FFFFF);
        XSync(rig.display(), False);
        EXPECT_EQ(gHostErrors, 1);
        // One on the window's connection stays with the window.
        XDestroyWindow(rig.window().xDisplay(), 0x7FFFFF);
        XSync(rig.window().xDisplay(), False);
        EXPECT_EQ(gHostErrors, 1);
    }
    // With the last window gone the host's handler is the process's handler again.
    EXPECT_EQ(XSetErrorHandler(hostHandler), countHostError);
}

TEST(WindowWithoutServer, CreateGuiGivesNoWindow) {
    presets_test::ScopedEnv display("DISPLAY", ":97.5");
    gui_test::FakeDelegate delegate;
    gui_test::FakePatterns patterns;
    gui_test::FakeHost host;
    // The ornament made for the window is freed again (the sanitized build would see it leak).
    EXPECT_EQ(createGui(delegate, patterns, host), nullptr);
}

class CountingSink final : public plugincore::X11EventSink {
public:
    void event(const plugincore::WindowEvent&) override { ++events; }
    int events = 0;
};

TEST_F(WindowLifecycle, OneTickHandlesABoundedNumberOfEvents) {
    plugincore::X11Window window;
    ASSERT_TRUE(window.open(100, 100));
    Display* d = gui_test::openDisplay();
    ASSERT_NE(d, nullptr);
    gui_test::askToClose(d, window.window(), 20);
    XSync(d, False);
    XSync(window.display(), False);
    CountingSink sink;
    EXPECT_EQ(window.pump(8, sink), 8);
    EXPECT_EQ(sink.events, 8);
    EXPECT_EQ(window.pump(100, sink), 12); // the rest waited for the next round
    XCloseDisplay(d);
}

// A region whose press starts blocking work, as a file chooser would.
class BlockingView final : public plugincore::View {
public:
    BlockingView(plugincore::WindowContext& ctx, plugincore::Gui& gui) : View(ctx), gui_(gui) {}

    plugincore::PressResult press(const plugincore::Press& p) override {
        if (p.button != 1 || p.x > 100.0 || p.y > 60.0) return plugincore::PressResult::Ignored;
        ctx_.runUnlocked(
            [this] {
                // The host's main thread can reach the window meanwhile.
                auto call = std::async(std::launch::async, [this] {
                    unsigned w = 0, h = 0;
                    gui_.size(&w, &h);
                    return w;
                });
                hostGotThrough =
                    call.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
                if (hostGotThrough) call.get();
            },
            [this] { doneRan = hostGotThrough; });
        return plugincore::PressResult::Handled;
    }

    bool hostGotThrough = false;
    bool doneRan = false;

private:
    plugincore::Gui& gui_;
};

TEST_F(WindowLifecycle, BlockingWorkRunsWithoutHoldingTheWindow) {
    WindowRig rig;
    BlockingView* view = nullptr;
    rig.window().addFrontView([&](plugincore::WindowContext& ctx) {
        auto v = std::make_unique<BlockingView>(ctx, rig.window());
        view = v.get();
        return v;
    });
    rig.click(50.0, 30.0);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->hostGotThrough);
    EXPECT_TRUE(view->doneRan);
}

TEST_F(WindowLifecycle, NullArgumentsAreRefused) {
    WindowRig rig;
    rig.window().setTitle(nullptr);
    rig.window().setTitle("MirzoBaltek");
    EXPECT_FALSE(rig.window().embed(0));
    rig.settle();
    SUCCEED();
}

TEST_F(WindowLifecycle, TheEntryGivesTheFocusBackWhereItWas) {
    WindowRig rig;
    Display* d = rig.display();
    // The host's own window had the focus.
    XSetInputFocus(d, rig.parent(), RevertToParent, CurrentTime);
    XSync(d, False);
    const auto box = rig.valueBoxOf(kParamTuning);
    rig.click(box.x, box.y);
    ASSERT_TRUE(rig.window().holdsKeyboard());
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    EXPECT_EQ(focus, rig.window().xWindow());
    rig.key(XK_Escape);
    rig.settle();
    EXPECT_FALSE(rig.window().holdsKeyboard());
    XGetInputFocus(d, &focus, &revert);
    EXPECT_EQ(focus, rig.parent());
}

TEST_F(WindowLifecycle, AFocusLossTheGrabDidNotCauseEndsTheEntry) {
    WindowRig rig;
    Display* d = rig.display();
    const auto box = rig.valueBoxOf(kParamTuning);
    rig.click(box.x, box.y);
    ASSERT_TRUE(rig.window().holdsKeyboard());
    // Someone else moves the focus to the host's window.
    XSetInputFocus(d, rig.parent(), RevertToParent, CurrentTime);
    rig.settle();
    EXPECT_FALSE(rig.window().holdsKeyboard());
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    EXPECT_EQ(focus, rig.parent()); // not taken back
    rig.type("5");
    rig.key(XK_Return);
    rig.settle();
    EXPECT_TRUE(rig.delegate.gestures().empty());
}

TEST_F(WindowLifecycle, HidingEndsTheEntryAndReleasesTheKeyboard) {
    WindowRig rig;
    const auto box = rig.valueBoxOf(kParamTuning);
    rig.click(box.x, box.y);
    ASSERT_TRUE(rig.window().holdsKeyboard());
    rig.window().hide();
    EXPECT_FALSE(rig.window().holdsKeyboard());
    rig.window().show();
    rig.settle();
    rig.type("5");
    rig.key(XK_Return);
    rig.settle();
    EXPECT_TRUE(rig.delegate.gestures().empty());
}

// The host hides its own window (closing its plug-in frame) without a word to the plug-in: the
// editor is no longer viewable, so the grab is gone, and the entry ends with it.
TEST_F(WindowLifecycle, TheHostHidingItsWindowEndsTheEntry) {
    WindowRig rig;
    Display* d = rig.display();
    const auto box = rig.valueBoxOf(kParamTuning);
    rig.click(box.x, box.y);
    ASSERT_TRUE(rig.window().holdsKeyboard());
    XUnmapWindow(d, rig.parent());
    rig.settle();
    EXPECT_FALSE(rig.window().holdsKeyboard());
    XMapWindow(d, rig.parent());
    rig.settle();
    rig.settle();
    rig.type("5");
    rig.key(XK_Return);
    rig.settle();
    EXPECT_TRUE(rig.delegate.gestures().empty());
}

TEST_F(WindowLifecycle, ALostServerConnectionLeavesTheHostRunning) {
    WindowRig rig;
    // Cut the window's own connection under it, as a dying server would.
    ::shutdown(ConnectionNumber(rig.window().xDisplay()), SHUT_RDWR);
    for (int i = 0; i < 3; ++i)
        rig.window().tick();
    rig.window().show();
    rig.window().hide();
    EXPECT_TRUE(rig.window().setScale(2.0));
    EXPECT_FALSE(rig.window().embed(rig.parent()));
    rig.window().repaint();
    SUCCEED(); // still here: the process was not ended by Xlib
}

} // namespace
