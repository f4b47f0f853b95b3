// The MIDI button dragging the pattern out of the editor: the pointer pressed on it and moved with
// XTEST onto other programs' windows, the editor's tick driving the drag. Into a GTK window that
// takes files (the exported file arrives as a percent-encoded URI and reads back as the
// pattern), onto a target that refuses, onto one that never says it has finished; and cut short
// when the editor is hidden.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>

#include "gui/core/desktop/dragfile.h"
#include "gui/core/sequencer/sequencer_view.h"
#include "gui/drag_rig.h"
#include "gui/gtk_target.h"
#include "gui/seq_view_rig.h"
#include "interchange/midifile_import.h"
#include "presets/preset_test_support.h"

using drag_test::GtkTarget;
using drag_test::Target;
using drag_test::TargetSetup;
using gui_test::SeqRig;
using plugincore::DragOut;
using plugincore::ToolItem;
using namespace mirzobaltek;

namespace {

// Reaching it fails the test; it measures nothing.
constexpr auto kGuard = std::chrono::seconds(60);

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

class SeqDragOut : public ::testing::Test {
protected:
    void SetUp() override {
        if (!gui_test::haveDisplay()) GTEST_SKIP() << "no X server with XTEST";
        // Where the export goes: a folder whose name needs encoding in a URI.
        runDir = dir / "run \xC3\xA4 dir";
        std::filesystem::create_directory(runDir);
        env.emplace("XDG_RUNTIME_DIR", runDir);
        rig = std::make_unique<SeqRig>();
    }
    void TearDown() override {
        rig.reset();
        env.reset();
    }

    const DragOut& drag() {
        return rig->window().window().findView<plugincore::SequencerView>()->dragOut();
    }
    // Presses MIDI and holds it: the tick writes the file and starts the drag.
    void pressMidi() { rig->press(rig->at().tool(ToolItem::Midi)); }
    // The pointer to a point of the screen; the scale is 1, so design units are pixels.
    void pointTo(int x, int y) {
        rig->window().moveTo(x, y);
        rig->window().settle();
    }
    // Ticks the editor, letting other until it answer, until done holds; false at the guard.
    bool tickUntil(const std::function<void()>& other, const std::function<bool()>& done) {
        const auto guard = std::chrono::steady_clock::now() + kGuard;
        while (std::chrono::steady_clock::now() < guard) {
            rig->window().settle();
            other();
            if (done()) return true;
            ::usleep(5000);
        }
        return false;
    }
    bool pointerFree() {
        return drag_test::pointerFree(rig->window().display(), rig->window().parent());
    }

    presets_test::TempDir dir;
    std::string runDir;
    std::optional<ScopedEnv> env;
    std::unique_ptr<SeqRig> rig;
};

TEST_F(SeqDragOut, AGtkWindowReceivesThePatternAsAMidiFile) {
    ASSERT_EQ(::access(drag_test::kPython, X_OK), 0) << drag_test::kPython << " is missing";
    GtkTarget target(1500, 300);
    ASSERT_TRUE(target.running());
    ASSERT_TRUE(
        tickUntil([&] { target.read(); }, [&] { return target.value("window").has_value(); }))
        << "the GTK window did not come up";

    pressMidi();
    ASSERT_EQ(drag().phase(), DragOut::Phase::Dragging);
    pointTo(1510, 310);
    pointTo(1600, 400);
    ASSERT_TRUE(tickUntil([&] { target.read(); }, [&] { return drag().targetAccepts(); }))
        << "GTK never accepted the drag";
    rig->release();
    ASSERT_TRUE(tickUntil([&] { target.read(); },
                          [&] { return !drag().active() && target.value("path").has_value(); }))
        << "the drop did not finish";

    EXPECT_EQ(drag().end(), DragOut::End::Finished);
    EXPECT_TRUE(drag().accepted());
    const std::string file = rig->bank().lastExport();
    EXPECT_EQ(file, runDir + "/mirzobaltek/MirzoBaltek-Pattern-01.mid");
    const std::string uri = drag_test::fromHex(target.value("uri-list").value_or(""));
    EXPECT_EQ(uri, plugincore::fileUriList(file));
    EXPECT_NE(uri.find("/run%20%C3%A4%20dir/mirzobaltek/"), std::string::npos) << uri;
    EXPECT_EQ(drag_test::fromHex(*target.value("path")), file);

    // The file GTK got plays the pattern: one note per sounding step, a sixteenth apart.
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    MidiRead read;
    std::string error;
    ASSERT_TRUE(parseMidiFile(bytes.data(), bytes.size(), read, error)) << error;
    std::vector<std::pair<std::int64_t, int>> expected;
    for (int i = 0; i < 16; ++i) {
        const Step s = rig->bank().seqStep(0, i);
        if (s.note >= 0) expected.emplace_back(i * 240, s.note + 12 * s.octave + 36);
    }
    std::vector<std::pair<std::int64_t, int>> notes;
    for (const MidiNote& n : read.notes)
        notes.emplace_back(n.start * 960 / read.division, n.key);
    EXPECT_EQ(notes, expected);
    EXPECT_TRUE(pointerFree());
}

TEST_F(SeqDragOut, ARefusingTargetIsLeftAndNothingIsDropped) {
    TargetSetup setup;
    setup.accept = false;
    Target target(setup, 1500, 100);
    pressMidi();
    pointTo(target.centerX(), target.centerY());
    ASSERT_TRUE(tickUntil([&] { target.pump(); }, [&] { return target.messages().size() >= 2; }));
    rig->release();
    ASSERT_TRUE(tickUntil([&] { target.pump(); }, [&] { return !drag().active(); }));
    target.sync();
    target.pump();
    EXPECT_EQ(drag().end(), DragOut::End::NoDrop);
    const std::vector<std::string> names = target.names();
    EXPECT_EQ(names.front(), "XdndEnter");
    EXPECT_EQ(names.back(), "XdndLeave");
    EXPECT_EQ(std::count(names.begin(), names.end(), "XdndDrop"), 0);
    EXPECT_TRUE(pointerFree());
    // The editor takes presses again at once.
    rig->click(rig->at().note(3, 2));
    EXPECT_EQ(rig->bank().seqStep(0, 3).note, 2);
}

TEST_F(SeqDragOut, ATargetThatNeverFinishesIsGivenUpAfterItsTime) {
    TargetSetup setup;
    setup.finish = std::nullopt;
    Target target(setup, 1500, 100);
    pressMidi();
    pointTo(target.centerX(), target.centerY());
    ASSERT_TRUE(tickUntil([&] { target.pump(); }, [&] { return drag().targetAccepts(); }));
    rig->release();
    ASSERT_TRUE(tickUntil([&] { target.pump(); }, [&] { return !drag().active(); }));
    EXPECT_EQ(drag().end(), DragOut::End::FinishTimedOut);
    EXPECT_TRUE(drag().accepted()); // it took the drop and the data
    ASSERT_EQ(target.fetched().size(), 1u);
    EXPECT_EQ(target.fetched()[0].bytes, plugincore::fileUriList(rig->bank().lastExport()));
    EXPECT_TRUE(pointerFree());
}

TEST_F(SeqDragOut, HidingTheEditorOrEscapeEndsTheDrag) {
    for (const bool escape : {false, true}) {
        Target target(TargetSetup{}, 1500, 100);
        pressMidi();
        pointTo(target.centerX(), target.centerY());
        ASSERT_TRUE(tickUntil([&] { target.pump(); }, [&] { return drag().targetAccepts(); }));
        if (escape) {
            rig->window().key(XK_Escape);
            rig->window().settle();
        } else {
            rig->window().window().hide();
        }
        EXPECT_EQ(drag().end(), DragOut::End::Cancelled) << escape;
        target.sync();
        target.pump();
        EXPECT_EQ(target.names().back(), "XdndLeave") << escape;
        EXPECT_TRUE(pointerFree()) << escape;
        rig->release();
        rig->window().settle();
        if (!escape) rig->window().window().show();
        rig->window().settle();
    }
}

TEST_F(SeqDragOut, NoDragWithoutAFileOrOnceTheButtonIsUp) {
    // A press and release handled in one tick: the button is up before the file is written.
    const auto midi = rig->at().tool(ToolItem::Midi);
    rig->click(midi);
    EXPECT_EQ(drag().phase(), DragOut::Phase::Idle);
    EXPECT_FALSE(rig->bank().lastExport().empty());
    EXPECT_TRUE(pointerFree());
    // An export that fails (nowhere to write) starts nothing.
    {
        std::ofstream(dir / "file") << "x";
        const ScopedEnv nowhere("XDG_RUNTIME_DIR", dir / "file");
        pressMidi();
        EXPECT_TRUE(rig->bank().lastExport().empty());
        EXPECT_EQ(drag().phase(), DragOut::Phase::Idle);
        rig->release();
        EXPECT_TRUE(pointerFree());
    }
    // Nor does a pattern of rests.
    rig->click(rig->at().del());
    pressMidi();
    EXPECT_TRUE(rig->bank().lastExport().empty());
    EXPECT_EQ(drag().phase(), DragOut::Phase::Idle);
    rig->release();
}

} // namespace
