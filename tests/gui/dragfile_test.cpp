/*
 * Checks the XDND drag-out of one file against drop targets from the rig: the URI list made from a
 * path, the starts that are refused, the version spoken, accepting and refusing targets, the
 * finish and overall deadlines, cancelling, and which X errors are swallowed. Most drag tests
 * build a Scene, start the drag with the source's button held, move onto a target and release.
 * Settle rounds carry the messages between the drag and the targets. Time is the fake clock
 * starting at kT0, so each deadline is reached by calling tick with kT0 plus a timeout, never by
 * waiting.
 */
#include "gui/core/desktop/dragfile.h"

#include <X11/keysym.h>

#include <optional>
#include <string>
#include <vector>

#include "gui/drag_rig.h"

using plugincore::fileUriList;

namespace drag_test {
namespace {

using End = DragOut::End;
using Phase = DragOut::Phase;
using Names = std::vector<std::string>;

// Only a string in these tests: the targets written here never open the file.
const std::string kPath = "/mb-drag-test/line 1.mid";
const std::string kUri = "file:///mb-drag-test/line%201.mid\r\n";

TEST(FileUriList, EncodesEveryByteOutsideTheSafeSet) {
    const struct {
        std::string path;
        std::string uri;
    } cases[] = {
        {"/tmp/a b", "file:///tmp/a%20b\r\n"},
        {"/Az-09._~/x", "file:///Az-09._~/x\r\n"},
        {"/tmp/\xC3\xA4.mid", "file:///tmp/%C3%A4.mid\r\n"}, // a-umlaut, one group per byte
        {"/\xFF\x80\x7F", "file:///%FF%80%7F\r\n"},          // high bytes as unsigned values
        {"/a:b%c", "file:///a%3Ab%25c\r\n"},
        {"/a\r\nb#?+", "file:///a%0D%0Ab%23%3F%2B\r\n"},
        {"/", "file:///\r\n"},
        // Only an absolute path names one file.
        {"line 1.mid", ""},
        {"./line.mid", ""},
        {"~/line.mid", ""},
        {"", ""},
        {std::string("/a\0b", 4), ""},
    };
    // An empty result is expected for an empty, relative or NUL-holding path. The NUL case builds
    // its string with an explicit length of 4, so the byte stays in the path. Letters, digits and
    // -._~ pass as they are, while ':' and '%' become %3A and %25.
    for (const auto& c : cases)
        EXPECT_EQ(fileUriList(c.path), c.uri) << "path '" << c.path << "'";
}

using DragOutTest = DesktopTest;

TEST_F(DragOutTest, StartRefusesWhatCannotBeDragged) {
    Scene scene;
    // The button is down before any case, so only the bad argument can make start fail.
    scene.source.press();
    Display* display = scene.source.display();
    const Window window = scene.source.window();
    const struct {
        const char* what;
        Display* display;
        Window window;
        std::string path;
    } cases[] = {
        {"no display", nullptr, window, kPath},
        {"no window", display, None, kPath},
        {"empty path", display, window, ""},
        {"relative path", display, window, "line 1.mid"},
    };
    // Each case gets a fresh DragOut. A refused start must report End::Failed, stay inactive and
    // leave XdndSelection away from the source window.
    for (const auto& c : cases) {
        DragOut drag;
        EXPECT_FALSE(drag.start(c.display, c.window, c.path, kT0)) << c.what;
        EXPECT_EQ(drag.end(), End::Failed) << c.what;
        EXPECT_FALSE(drag.active()) << c.what;
        EXPECT_NE(dragSelectionOwner(display), window) << c.what;
    }
}

TEST_F(DragOutTest, StartFailsCleanlyWhenAnotherClientHoldsThePointer) {
    Scene scene;
    // Version 0 keeps this client out of the drag; it is used only for its connection, which takes
    // the pointer grab.
    Target& other = scene.addTarget({.version = 0});
    ASSERT_EQ(XGrabPointer(other.display(), other.window(), False, ButtonPressMask, GrabModeAsync,
                           GrabModeAsync, None, None, CurrentTime),
              GrabSuccess);
    XSync(other.display(), False);

    DragOut drag;
    // start needs the pointer itself, so the grab held by the other client makes it fail, and the
    // source window must not be left owning the selection.
    EXPECT_FALSE(drag.start(scene.source.display(), scene.source.window(), kPath, kT0));
    EXPECT_EQ(drag.end(), End::Failed);
    EXPECT_NE(dragSelectionOwner(other.display()), scene.source.window());

    // Nothing was left half taken: once the pointer is free the same drag starts.
    XUngrabPointer(other.display(), CurrentTime);
    // The ungrab must reach the server before the retry, or the retry would meet the grab again.
    XSync(other.display(), False);
    // The same DragOut object that failed starts now, with no reset between.
    EXPECT_TRUE(scene.startDrag(drag, kPath));
    EXPECT_EQ(dragSelectionOwner(other.display()), scene.source.window());
    // cancel gives up the pointer grab and the selection before the scene's clients close.
    drag.cancel();
}

TEST_F(DragOutTest, ASecondStartLeavesTheRunningDragAlone) {
    Scene scene;
    Target& target = scene.addTarget({});
    DragOut drag;
    ASSERT_TRUE(scene.startDrag(drag, kPath));
    // A second start returns false while dragging. The drop below still delivers kPath, not
    // /other.mid, so the running drag's path was kept.
    EXPECT_FALSE(drag.start(scene.source.display(), scene.source.window(), "/other.mid", kT0));
    EXPECT_EQ(drag.phase(), Phase::Dragging);

    scene.moveOnto(drag, target);
    scene.release(drag);
    ASSERT_EQ(target.fetched().size(), 1u);
    EXPECT_EQ(target.fetched()[0].bytes, kUri);
}

// advertised is the target's XdndAware value; spoken is the version the drag must put in
// XdndEnter.
struct VersionCase {
    int advertised;
    int spoken; // 0: refused
};

class DragOutVersions : public DesktopTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(DragOutVersions, EntersWithTheLowerVersionAndRefusesOldTargets) {
    const VersionCase c = GetParam();
    Scene scene;
    Target& target = scene.addTarget({.version = c.advertised});
    Display* display = target.display();
    DragOut drag;
    ASSERT_TRUE(scene.startDrag(drag, kPath));
    scene.moveOnto(drag, target);

    // Below version 3 the drag sends nothing to the window and treats it as no target.
    if (c.spoken == 0) {
        EXPECT_TRUE(target.messages().empty());
        EXPECT_FALSE(drag.targetAccepts());
    } else {
        ASSERT_EQ(target.names(), (Names{"XdndEnter", "XdndPosition"}));
        const Message& enter = target.messages()[0];
        // l[0] of XdndEnter names the source window, so the target knows whom to answer.
        EXPECT_EQ(static_cast<Window>(enter.l[0]), scene.source.window());
        EXPECT_EQ(enter.l[1], static_cast<long>(c.spoken) << 24); // the types are in the message
        // The two offered types come in l[2] and l[3] in this order, and l[4] stays 0.
        EXPECT_EQ(enter.l[2], static_cast<long>(atom(display, "text/uri-list")));
        EXPECT_EQ(enter.l[3], static_cast<long>(atom(display, "text/plain")));
        EXPECT_EQ(enter.l[4], 0);
        const Message& position = target.messages()[1];
        // The position packs the target's centre as x<<16 | y. A centre at (150, 50) gives
        // 150*65536 + 50 = 9830450.
        EXPECT_EQ(position.l[2], (static_cast<long>(target.centerX()) << 16) | target.centerY());
        EXPECT_EQ(position.l[4], static_cast<long>(atom(display, "XdndActionCopy")));
        EXPECT_TRUE(drag.targetAccepts());
    }

    scene.release(drag);
    EXPECT_FALSE(drag.active());
    // With no enter the release ends as NoDrop; an accepting target runs to Finished.
    EXPECT_EQ(drag.end(), c.spoken == 0 ? End::NoDrop : End::Finished);
    EXPECT_EQ(drag.accepted(), c.spoken != 0);
    // Every pointer event of the drag went to the drag, none to the window.
    EXPECT_EQ(scene.source.pointerEventsLeftToWindow(), 0);
}

// An advertised 7 is met with 5, the highest the drag speaks. An advertised 2 or 1 is below the
// lowest it enters.
INSTANTIATE_TEST_SUITE_P(Advertised, DragOutVersions,
                         ::testing::Values(VersionCase{3, 3}, VersionCase{4, 4}, VersionCase{5, 5},
                                           VersionCase{7, 5}, VersionCase{2, 0},
                                           VersionCase{1, 0}));

TEST_F(DragOutTest, ATargetThatRefusesIsLeftAtTheRelease) {
    Scene scene;
    Target& target = scene.addTarget({.accept = false});
    DragOut drag;
    ASSERT_TRUE(scene.startDrag(drag, kPath));
    scene.moveOnto(drag, target);
    // The status came with its accept bit clear, so the release sends XdndLeave instead of
    // XdndDrop.
    EXPECT_FALSE(drag.targetAccepts());
    scene.release(drag);

    EXPECT_EQ(target.names(), (Names{"XdndEnter", "XdndPosition", "XdndLeave"}));
    EXPECT_EQ(drag.end(), End::NoDrop);
    EXPECT_FALSE(drag.accepted());
    // After an end with no drop, both the pointer grab and XdndSelection are given up.
    EXPECT_TRUE(pointerFree(target.display(), target.window()));
    EXPECT_EQ(dragSelectionOwner(target.display()), static_cast<Window>(None));
}

// accepted and end are what DragOut reports once the finish arrives or its deadline passes. A
// nullopt finish keeps the target silent after its fetches.
struct FinishCase {
    const char* name;
    int version;
    std::optional<bool> finish;
    bool accepted;
    End end;
};

class DragOutFinish : public DesktopTest, public ::testing::WithParamInterface<FinishCase> {};

TEST_P(DragOutFinish, TheDataIsServedUntilTheTargetFinishesOrTimeRunsOut) {
    const FinishCase c = GetParam();
    Scene scene;
    // The fetches go in order: the TARGETS list, a type that is not offered, then both offered
    // types.
    Target& target =
        scene.addTarget({.version = c.version,
                         .fetch = {"TARGETS", "UTF8_STRING", "text/plain", "text/uri-list"},
                         .finish = c.finish});
    DragOut drag;
    ASSERT_TRUE(scene.startDrag(drag, kPath));
    scene.moveOnto(drag, target);
    scene.release(drag);

    EXPECT_EQ(target.names(), (Names{"XdndEnter", "XdndPosition", "XdndDrop"}));
    ASSERT_EQ(target.fetched().size(), 4u);
    const std::vector<Fetched>& got = target.fetched();
    // TARGETS answers with its own name followed by the offered types, in the order of the enter
    // message.
    EXPECT_EQ(got[0].atomNames, (Names{"TARGETS", "text/uri-list", "text/plain"}));
    EXPECT_TRUE(got[1].refused); // a type that is not offered
    // Both offered types get the same URI list, stored with the requested type as the property's
    // type.
    for (size_t i : {size_t{2}, size_t{3}}) {
        EXPECT_FALSE(got[i].refused) << got[i].type;
        EXPECT_EQ(got[i].propertyType, got[i].type);
        EXPECT_EQ(got[i].bytes, kUri) << got[i].type;
    }

    // The drop happened at kT0 because settle's default time is kT0, so the finish deadline counts
    // from there.
    if (!c.finish) {
        // Nothing but the finish deadline ends it; until then the pointer is the user's again.
        EXPECT_EQ(drag.phase(), Phase::Finishing);
        EXPECT_TRUE(pointerFree(target.display(), target.window()));
        drag.tick(kT0 + DragOut::kFinishTimeout - std::chrono::nanoseconds(1));
        EXPECT_EQ(drag.phase(), Phase::Finishing);
        drag.tick(kT0 + DragOut::kFinishTimeout);
    }
    EXPECT_EQ(drag.phase(), Phase::Done);
    EXPECT_EQ(drag.end(), c.end);
    EXPECT_EQ(drag.accepted(), c.accepted);
    // The selection is given up in every case, whether the target finished or timed out.
    EXPECT_EQ(dragSelectionOwner(target.display()), static_cast<Window>(None));
}

// A false finish still ends as Finished but clears accepted. A silent target ends as
// FinishTimedOut and still counts as accepted.
INSTANTIATE_TEST_SUITE_P(
    Targets, DragOutFinish,
    ::testing::Values(FinishCase{"v5Success", 5, true, true, End::Finished},
                      FinishCase{"v5Failure", 5, false, false, End::Finished},
                      FinishCase{"v4Success", 4, true, true, End::Finished},
                      FinishCase{"v4Silent", 4, std::nullopt, true, End::FinishTimedOut},
                      FinishCase{"v5Silent", 5, std::nullopt, true, End::FinishTimedOut}),
    [](const ::testing::TestParamInfo<FinishCase>& param) {
        // The case's name becomes the suffix of the test's name.
        return std::string(param.param.name);
    });

TEST_F(DragOutTest, AStatusFromThePreviousTargetDoesNotDropOnTheNext) {
    Scene scene;
    Target& first = scene.addTarget({});
    Target& second = scene.addTarget({.answer = false});
    DragOut drag;
    ASSERT_TRUE(scene.startDrag(drag, kPath));
    scene.moveOnto(drag, first);
    ASSERT_TRUE(drag.targetAccepts());
    // The second target never answers its position, so any accept the drag reports now could come
    // only from the first.
    scene.moveOnto(drag, second);
    EXPECT_EQ(first.names(), (Names{"XdndEnter", "XdndPosition", "XdndLeave"}));
    EXPECT_EQ(second.names(), (Names{"XdndEnter", "XdndPosition"}));

    first.sendStatus(scene.source.window(), true); // late, from the window already left
    scene.settle(drag);
    // The late status carries first's window in l[0], which is not the current target, so it is
    // ignored and accept stays false.
    EXPECT_FALSE(drag.targetAccepts());
    scene.release(drag);

    // A release over a target that never sent a status ends with XdndLeave, not XdndDrop.
    EXPECT_EQ(second.names(), (Names{"XdndEnter", "XdndPosition", "XdndLeave"}));
    EXPECT_EQ(drag.end(), End::NoDrop);
    EXPECT_FALSE(drag.accepted());
}

TEST_F(DragOutTest, AWindowWithoutDropSupportEndsTheTarget) {
    Scene scene;
    Target& target = scene.addTarget({});
    Target& plain = scene.addTarget({.version = 0});
    DragOut drag;
    ASSERT_TRUE(scene.startDrag(drag, kPath));
    scene.moveOnto(drag, target);
    // Moving onto a window that is not aware of drops sends XdndLeave to the previous target and
    // clears the current target.
    scene.moveOnto(drag, plain);
    EXPECT_EQ(target.names(), (Names{"XdndEnter", "XdndPosition", "XdndLeave"}));
    EXPECT_FALSE(drag.targetAccepts());

    scene.release(drag);
    // The release sends nothing more: the first target keeps its three messages and plain has
    // none.
    EXPECT_EQ(target.names().size(), 3u);
    EXPECT_TRUE(plain.messages().empty());
    EXPECT_EQ(drag.end(), End::NoDrop);
}

TEST_F(DragOutTest, ASecondButtonReleasedMeanwhileDoesNotDrop) {
    Scene scene;
    Target& target = scene.addTarget({});
    DragOut drag;
    ASSERT_TRUE(scene.startDrag(drag, kPath));
    scene.moveOnto(drag, target);
    // Button 3 goes down and up during the drag. Only the release of button 1, the button the drag
    // started with, may drop.
    scene.source.button(3, true);
    scene.source.button(3, false);
    scene.settle(drag);
    EXPECT_EQ(drag.phase(), Phase::Dragging);

    scene.release(drag);
    EXPECT_EQ(target.names(), (Names{"XdndEnter", "XdndPosition", "XdndDrop"}));
    EXPECT_EQ(drag.end(), End::Finished);
    EXPECT_TRUE(drag.accepted());
}

TEST_F(DragOutTest, TheOverallTimeOutLeavesTheTargetAndLetsEverythingGo) {
    Scene scene;
    Target& target = scene.addTarget({});
    DragOut drag;
    ASSERT_TRUE(scene.startDrag(drag, kPath));
    scene.moveOnto(drag, target);

    // The overall deadline counts from the start at kT0 and fires at exactly kT0 +
    // kOverallTimeout.
    drag.tick(kT0 + DragOut::kOverallTimeout - std::chrono::nanoseconds(1));
    EXPECT_EQ(drag.phase(), Phase::Dragging);
    drag.tick(kT0 + DragOut::kOverallTimeout);
    EXPECT_EQ(drag.end(), End::TimedOut);
    EXPECT_FALSE(drag.accepted());
    // settle lets the target read the XdndLeave sent on the timeout.
    scene.settle(drag);
    EXPECT_EQ(target.names(), (Names{"XdndEnter", "XdndPosition", "XdndLeave"}));
    EXPECT_EQ(dragSelectionOwner(target.display()), static_cast<Window>(None));
    // The button is still down, but the pointer grab is gone with the drag.
    scene.release(drag);
    EXPECT_TRUE(pointerFree(target.display(), target.window()));
}

TEST_F(DragOutTest, CancelEscapeAndDestructionLeaveTheTarget) {
    enum class How { Cancel, Escape, Destroy };
    // Each way of ending gets its own scene and a DragOut scoped to the inner block, so Destroy
    // ends the drag by leaving the block.
    for (const How how : {How::Cancel, How::Escape, How::Destroy}) {
        Scene scene;
        Target& target = scene.addTarget({});
        {
            DragOut drag;
            ASSERT_TRUE(scene.startDrag(drag, kPath));
            scene.moveOnto(drag, target);
            if (how == How::Cancel) drag.cancel();
            if (how == How::Escape) {
                // Another key first: only Escape ends the drag.
                scene.source.key(XK_Return);
                scene.settle(drag);
                EXPECT_EQ(drag.phase(), Phase::Dragging);
                scene.source.key(XK_Escape);
                scene.settle(drag);
            }
            if (how != How::Destroy) {
                EXPECT_EQ(drag.end(), End::Cancelled) << static_cast<int>(how);
                EXPECT_FALSE(drag.accepted());
                EXPECT_TRUE(pointerFree(target.display(), target.window()));
            }
        }
        // There is no settle here because the drag may already be gone. Both connections are
        // synced by hand, then the target reads what was sent.
        target.sync();
        XSync(scene.source.display(), False);
        target.pump();
        EXPECT_EQ(target.names(), (Names{"XdndEnter", "XdndPosition", "XdndLeave"}))
            << static_cast<int>(how);
        EXPECT_EQ(dragSelectionOwner(target.display()), static_cast<Window>(None))
            << static_cast<int>(how);
        // The button held since startDrag goes up, so the next round starts with it released.
        scene.source.release();
    }
}

TEST_F(DragOutTest, ARequestArrivingAfterTheEndIsRefused) {
    Scene scene;
    // This target fetches nothing after the drop and never finishes, which leaves the drag in
    // Finishing.
    Target& target = scene.addTarget({.fetch = {}, .finish = std::nullopt});
    DragOut drag;
    ASSERT_TRUE(scene.startDrag(drag, kPath));
    scene.moveOnto(drag, target);
    scene.release(drag);
    ASSERT_EQ(drag.phase(), Phase::Finishing);

    // The request is on its way to the source when the finish time runs out.
    target.request("text/uri-list");
    target.sync();
    // The request has reached the server but not yet the source when the deadline ends the drag.
    drag.tick(kT0 + DragOut::kFinishTimeout);
    ASSERT_EQ(drag.phase(), Phase::Done);
    // Only now does the source read the request, after the drag has ended, and the answer names no
    // property.
    scene.settle(drag);
    ASSERT_EQ(target.fetched().size(), 1u);
    EXPECT_TRUE(target.fetched()[0].refused);
}

// Counted by recordError, which replaces Xlib's default handler so that a protocol error is
// recorded instead of ending the process.
int gErrorsSeen = 0;
Display* gErrorDisplay = nullptr;

// Keeps the connection the error came on. Xlib ignores the return value.
int recordError(Display* display, XErrorEvent*) {
    ++gErrorsSeen;
    gErrorDisplay = display;
    return 0;
}

// A window id that was valid once: any request naming it fails with BadWindow.
Window goneWindow(Display* display) {
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(display, window);
    // XSync makes the destroy take effect before the id is returned, so a later request naming it
    // fails.
    XSync(display, False);
    return window;
}

TEST_F(DragOutTest, OnlyTheDragsOwnConnectionHasItsErrorsIgnored) {
    gErrorsSeen = 0;
    // The handler set before is restored at the end. The last check also proves the drag put
    // recordError back after each change of its own.
    const XErrorHandler before = XSetErrorHandler(recordError);
    {
        Scene scene;
        Target& other = scene.addTarget({});
        Display* source = scene.source.display();
        const Window gone = goneWindow(source);
        DragOut drag;
        ASSERT_TRUE(scene.startDrag(drag, kPath));

        // A BadWindow on the source's connection during the drag must be swallowed by the drag.
        XMapWindow(source, gone);
        XSync(source, False);
        EXPECT_EQ(gErrorsSeen, 0) << "an error of the drag's connection was passed on";
        // The same error on the target's connection must still reach recordError.
        XMapWindow(other.display(), gone);
        other.sync();
        EXPECT_EQ(gErrorsSeen, 1) << "an error of another connection was swallowed";
        EXPECT_EQ(gErrorDisplay, other.display());

        scene.release(drag);
        ASSERT_FALSE(drag.active());
        // Once the drag has ended, errors on the source's connection reach recordError again.
        XMapWindow(source, gone);
        XSync(source, False);
        EXPECT_EQ(gErrorsSeen, 2) << "the drag's connection stayed quiet after the drag";

        // A start on a window that does not exist fails and stays quiet too.
        DragOut broken;
        // The count staying at 2 shows that the failing start let none of its connection's errors
        // through and left recordError installed.
        EXPECT_FALSE(broken.start(source, gone, kPath, kT0));
        EXPECT_EQ(gErrorsSeen, 2);
    }
    EXPECT_EQ(XSetErrorHandler(before), recordError);
}

} // namespace
} // namespace drag_test
