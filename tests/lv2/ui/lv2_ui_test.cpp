// The LV2 UI through the binary's lv2ui_descriptor, embedded into a window of the test's own
// and driven with XTEST like a user's hand. What the editor changes reaches the host as port
// writes bracketed by ui:touch; what the host changes is never written back; the host's ports
// end up holding what the instance holds.

// GoogleTest before Xlib: Xlib's macros (None, Bool) would break its templates.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <set>
#include <thread>

#include <lv2/atom/atom.h>

#include "editor/editor_rig.h"
#include "gui/core/window/layout.h"
#include "gui/gui_fakes.h"
#include "gui/instrument_window.h"
#include "gui/xtest_input.h"
#include "host/host_window.h"
#include "lv2/host/lv2_ui_host.h"
#include "lv2/lv2_ids.h"
#include "lv2/port_layout.h"
#include "params/param_table.h"

namespace {

using lv2test::UiHost;

// Samples per plugin.run call in each host round.
constexpr std::uint32_t kBlock = 256;
constexpr unsigned kDesignWidth = 1440;
constexpr unsigned kDesignHeight = 765;
// The editor's height in the advanced view. The host window is opened at this height so the taller
// editor still fits.
constexpr unsigned kAdvancedHeight = 1037;

struct Point {
    double x;
    double y;
};

plugincore::Layout layoutFor(bool advanced) {
    // The fakes are static, so they outlive every call and are shared by all layouts built here.
    static gui_test::FakePatterns patterns;
    static gui_test::FakeHost host;
    return plugincore::buildLayout(mirzobaltek::windowSpecFor(&patterns, &host), advanced);
}

Point centre(const plugincore::Rect& r) {
    return {r.x + r.w / 2.0, r.y + r.h / 2.0};
}

Point knobOf(std::uint32_t param) {
    const plugincore::Layout layout = layoutFor(false);
    // A parameter without a cell records a failure, and std::max clamps the index to 0 so the
    // lookup stays in range. The point is centred across the cell and 46 px below its top.
    const int i = layout.cellIndexOf(param);
    EXPECT_GE(i, 0);
    const plugincore::Rect c = layout.cellRects[static_cast<std::size_t>(std::max(i, 0))];
    return {c.x + c.w / 2.0, c.y + 46.0};
}

// The plain values the instance holds, read from its state blob.
std::array<double, mirzobaltek::kParamCount> instanceValues(lv2test::Features& features,
                                                            lv2test::Plugin& plugin) {
    // The blob is read as a 12-byte header followed by 12 bytes per parameter: a 4-byte id, then
    // an 8-byte double. Example: entry 2 has its id at byte 36 and its value at bytes 40 to 47.
    // Ids out of range are skipped, and their slots stay 0.
    lv2test::SavedState s;
    plugin.save(s);
    const auto& bytes = s[features.urids.map(mirzobaltek::kLv2StateKey)].bytes;
    std::array<double, mirzobaltek::kParamCount> values{};
    for (std::uint32_t i = 0; i < mirzobaltek::kParamCount; ++i) {
        const std::size_t at = 12 + i * 12;
        std::uint32_t id = 0;
        std::memcpy(&id, bytes.data() + at, 4);
        if (id < values.size()) std::memcpy(&values[id], bytes.data() + at + 4, 8);
    }
    return values;
}

class UiRig {
public:
    explicit UiRig(UiHost::Offer offer = {}) {
        // If the host window did not open, ui stays null and each test's ASSERT on rig.ui fails.
        if (!parent.ok()) return;
        ui = std::make_unique<UiHost>(binary, features, plugin, parent.id(), offer);
        idles = offer.idle;
        input.park();
        cycles(3);
        // Until the editor has drawn itself, a click could find it not yet listening.
        for (int i = 0; i < 100 && ui->ok() && offer.parent && !drawn(); ++i)
            cycles(1);
    }

    // More than a few colours in the editor's window.
    bool drawn() const {
        // Samples the top-left 400 by 200 pixels. More than four distinct colours tells a drawn
        // editor from a blank or single-colour window.
        const auto px = parent.pixels(ui->widget(), 0, 0, 400, 200);
        return std::set<std::uint32_t>(px.begin(), px.end()).size() > 4;
    }

    // A host's rounds: a run (the instance reports its edits), the UI's idle, the UI's writes
    // put on the host's ports and told back to the UI.
    void cycles(int n) {
        for (int i = 0; i < n; ++i) {
            // Syncing first flushes pending X requests. Clearing the input events keeps one
            // round's events from being run again in the next.
            parent.sync();
            plugin.in.clear();
            plugin.run(kBlock);
            if (idles)
                ui->idle();
            else
                ui->portEvent(mirzobaltek::kParamVolume, plugin.control(mirzobaltek::kParamVolume));
            // applied counts the writes already handled, so each write reaches the port and goes
            // back to the UI once. size() is read on every pass, so writes added during portEvent
            // are handled in the same round.
            for (; applied < ui->writes.size(); ++applied) {
                const auto [port, value] = ui->writes[applied];
                plugin.control(port) = value;
                ui->portEvent(port, value);
            }
            // Without idle calls the rounds are spaced further apart, leaving time for the
            // editor's own clock thread to tick.
            std::this_thread::sleep_for(std::chrono::milliseconds(idles ? 5 : 40));
        }
    }

    // Rounds for at least the given time: the editor ticks every 33 ms whatever the machine's
    // load, and a few ticks let what the pointer did reach it.
    void settle(int milliseconds = 120) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        // The do-while runs at least one round even for a zero duration. The two extra rounds pass
        // on writes made on the last tick.
        do {
            cycles(1);
        } while (std::chrono::steady_clock::now() < end);
        cycles(2);
    }

    void click(Point p) {
        input.moveTo(p.x, p.y);
        input.press(1);
        input.release(1);
        settle();
    }

    void drag(Point from, double dy) {
        input.moveTo(from.x, from.y);
        input.press(1);
        settle(70);
        // The drag moves in four equal steps with time between them, so the editor sees
        // intermediate positions. Example: dy of -80 moves 20 px up per step.
        for (int i = 1; i <= 4; ++i) {
            input.moveTo(from.x, from.y + dy * i / 4.0);
            settle(70);
        }
        input.release(1);
        settle();
    }

    // Every port the host holds is what the instance holds.
    void expectHostAgrees() {
        const auto values = instanceValues(features, plugin);
        for (std::uint32_t id = 0; id < mirzobaltek::kParamCount; ++id) {
            // The two chain ports are left out of the comparison; every other port must equal
            // portValue of the instance's plain value exactly.
            if (id == mirzobaltek::kParamChainMode || id == mirzobaltek::kParamChainRepeat)
                continue;
            EXPECT_EQ(plugin.control(id),
                      mirzobaltek::portValue(mirzobaltek::kParams[id], values[id]))
                << mirzobaltek::kParams[id].key;
        }
    }

    std::vector<std::string> actionsFor(std::uint32_t port) const {
        std::vector<std::string> out;
        // The trailing space keeps port 2 from matching ports 20 to 29. Matches keep the order the
        // UI produced them in.
        const std::string touch = "touch " + std::to_string(port) + " ";
        const std::string write = "write " + std::to_string(port) + " ";
        for (const std::string& a : ui->actions)
            if (a.rfind(touch, 0) == 0 || a.rfind(write, 0) == 0) out.push_back(a);
        return out;
    }

    lv2test::Binary binary;
    lv2test::Features features;
    lv2test::Plugin plugin{binary, features};
    mbtest::HostWindow parent{kDesignWidth, kAdvancedHeight};
    gui_test::XTestInput input{parent.display(), 1.0};
    std::unique_ptr<UiHost> ui;
    bool idles = true;
    std::size_t applied = 0;
};

TEST(Lv2Ui, EmbedsTheEditorAndTellsTheHostItsSize) {
    UiRig rig;
    ASSERT_TRUE(rig.ui && rig.ui->ok());
    const auto children = rig.parent.children();
    // The editor must be the parent's only child, sized to the design size, and the host must have
    // been sent the same size.
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(rig.ui->widget(), children[0]);
    const auto g = rig.parent.geometry(rig.ui->widget());
    EXPECT_EQ(g.width, static_cast<int>(kDesignWidth));
    EXPECT_EQ(g.height, static_cast<int>(kDesignHeight));
    EXPECT_TRUE(g.mapped);
    EXPECT_NE(std::find(rig.ui->actions.begin(), rig.ui->actions.end(), "resize 1440 765"),
              rig.ui->actions.end());
    EXPECT_TRUE(rig.drawn());
}

TEST(Lv2Ui, ADragReachesTheHostAsWritesBetweenTouches) {
    UiRig rig;
    ASSERT_TRUE(rig.ui && rig.ui->ok());
    rig.drag(knobOf(mirzobaltek::kParamCutoff), -80.0);
    const auto a = rig.actionsFor(mirzobaltek::kParamCutoff);
    ASSERT_GE(a.size(), 3u);
    // The drag of cutoff, port 2 in these strings, must open with touch 1, close with touch 0 and
    // hold only writes in between. Dragging up must lift the host's cutoff above 600.
    EXPECT_EQ(a.front(), "touch 2 1");
    EXPECT_EQ(a.back(), "touch 2 0");
    for (std::size_t i = 1; i + 1 < a.size(); ++i)
        EXPECT_EQ(a[i].rfind("write 2 ", 0), 0u) << a[i];
    EXPECT_GT(rig.plugin.control(mirzobaltek::kParamCutoff), 600.0f);
    rig.expectHostAgrees();
    // The host handing the values back changes nothing and is not written again.
    const std::size_t before = rig.ui->actions.size();
    rig.cycles(5);
    EXPECT_EQ(rig.ui->actions.size(), before);
}

TEST(Lv2Ui, TheHostsOwnChangesAreNotWrittenBack) {
    UiRig rig;
    ASSERT_TRUE(rig.ui && rig.ui->ok());
    // The host sets the ports itself; the runs in cycles hand the values to the instance before
    // cutoff's port_event reaches the UI.
    rig.plugin.control(mirzobaltek::kParamCutoff) = 1500.0f;
    rig.plugin.control(mirzobaltek::kParamDistType) = 3.0f;
    rig.cycles(4);
    rig.ui->portEvent(mirzobaltek::kParamCutoff, 1500.0f);
    rig.cycles(4);
    EXPECT_TRUE(rig.actionsFor(mirzobaltek::kParamCutoff).empty());
    EXPECT_TRUE(rig.actionsFor(mirzobaltek::kParamDistType).empty());
    rig.expectHostAgrees();
}

TEST(Lv2Ui, ResetWritesEveryPortItChangedBack) {
    UiRig rig;
    ASSERT_TRUE(rig.ui && rig.ui->ok());
    const std::uint32_t changed[] = {mirzobaltek::kParamCutoff, mirzobaltek::kParamDrive,
                                     mirzobaltek::kParamSwing};
    rig.plugin.control(mirzobaltek::kParamCutoff) = 1500.0f;
    rig.plugin.control(mirzobaltek::kParamDrive) = 70.0f;
    rig.plugin.control(mirzobaltek::kParamSwing) = 60.0f;
    rig.cycles(4);
    const Point reset = centre(layoutFor(false).resetButton);
    // Reset needs two clicks: the first asks for confirmation.
    rig.click(reset); // "SURE?"
    rig.click(reset);
    std::set<std::uint32_t> written;
    // Reset must write only the three ports the host changed, each back to its default. Each gets
    // exactly touch on, one write, touch off.
    for (const auto& [port, value] : rig.ui->writes) {
        written.insert(port);
        EXPECT_EQ(value, lv2test::defaultPortValue(port));
    }
    EXPECT_EQ(written, std::set<std::uint32_t>(std::begin(changed), std::end(changed)));
    for (const std::uint32_t port : changed) {
        const auto a = rig.actionsFor(port);
        ASSERT_EQ(a.size(), 3u);
        EXPECT_EQ(a[0], "touch " + std::to_string(port) + " 1");
        EXPECT_EQ(a[2], "touch " + std::to_string(port) + " 0");
    }
    rig.expectHostAgrees();
}

TEST(Lv2Ui, APresetLoadedInTheEditorIsWrittenPortByPort) {
    UiRig rig;
    ASSERT_TRUE(rig.ui && rig.ui->ok());
    rig.click(centre(layoutFor(false).nextPreset));
    rig.cycles(6);

    // A preset change must reach the host as separate port writes, at least five of them.
    EXPECT_GE(rig.ui->writes.size(), 5u);
    rig.expectHostAgrees();
}

TEST(Lv2Ui, TheAdvancedViewAsksTheHostForATallerWindow) {
    UiRig rig;
    ASSERT_TRUE(rig.ui && rig.ui->ok());
    rig.click(centre(layoutFor(false).advancedButton));
    rig.cycles(4);
    EXPECT_NE(std::find(rig.ui->actions.begin(), rig.ui->actions.end(), "resize 1440 1037"),
              rig.ui->actions.end());
    // The editor's own window must have grown to the advanced height, not just asked for it.
    EXPECT_EQ(rig.parent.geometry(rig.ui->widget()).height, static_cast<int>(kAdvancedHeight));
}

TEST(Lv2Ui, WithoutIdleCallsTheEditorsOwnClockTicksIt) {
    UiHost::Offer offer;
    offer.idle = false;
    {
        UiRig rig(offer);
        ASSERT_TRUE(rig.ui && rig.ui->ok());
        EXPECT_EQ(editor_test::clockThreads(), 1);
        // The UI's writes come with the host's port_event calls.
        rig.drag(knobOf(mirzobaltek::kParamDecay), -60.0);
        EXPECT_FALSE(rig.actionsFor(mirzobaltek::kParamDecay).empty());
        rig.expectHostAgrees();
    }
    EXPECT_EQ(editor_test::clockThreads(), 0);
}

TEST(Lv2Ui, WithIdleCallsThereIsNoClockThread) {
    UiRig rig;
    ASSERT_TRUE(rig.ui && rig.ui->ok());
    EXPECT_EQ(editor_test::clockThreads(), 0);
}

TEST(Lv2Ui, WithoutInstanceAccessThereIsNoUi) {
    UiHost::Offer offer;
    offer.instanceAccess = false;
    UiRig rig(offer);
    // The UiHost is built, but without instance access the UI must report failure.
    ASSERT_TRUE(rig.ui);
    EXPECT_FALSE(rig.ui->ok());
}

TEST(Lv2Ui, WithoutAParentTheUiShowsAWindowOfItsOwnUntilTheUserClosesIt) {
    UiHost::Offer offer;
    offer.parent = false;
    UiRig rig(offer);
    ASSERT_TRUE(rig.ui && rig.ui->ok());
    // Without a parent the editor's window is not a child of the host window, and it stays
    // unmapped until show is called.
    EXPECT_TRUE(rig.parent.children().empty());
    const unsigned long window = rig.ui->widget();
    ASSERT_NE(window, 0u);
    EXPECT_FALSE(rig.parent.geometry(window).mapped);
    EXPECT_EQ(rig.ui->show(), 0);
    rig.cycles(3);
    EXPECT_TRUE(rig.parent.geometry(window).mapped);
    // idle returns 0 while the window is open and 1 once the user has closed it; it is polled up
    // to 40 times, 10 ms apart.
    EXPECT_EQ(rig.ui->idle(), 0);
    gui_test::askToClose(rig.parent.display(), window);
    rig.parent.sync();
    int closed = 0;
    for (int i = 0; i < 40 && closed == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        closed = rig.ui->idle();
    }
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(rig.ui->hide(), 0);
}

} // namespace
