// The sequencer view and the pattern bank of the built module's editor, driven with XTEST like a
// user's hand while the test host ticks it; what the gestures did is read back from the
// instance's own bank, and keys reach the plug-in through the host's input events.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cctype>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/editor_rig.h"
#include "gui/core/sequencer/bank_view.h"
#include "gui/core/sequencer/seq_geometry.h"
#include "gui/core/window/layout.h"
#include "gui/gui_fakes.h"
#include "gui/instrument_window.h"
#include "params/param_choices.h"
#include "params/param_table.h"
#include "pattern/generator.h"

using editor_test::EditorRig;
using plugincore::Step;
using plugincore::ToolItem;
using namespace mirzobaltek;

namespace {

constexpr int kG = 7;

// The editor of a built instance and where its sequencer's and bank's parts lie.
struct ModuleRig {
    void open(editor_test::RigOptions options = {}) {
        rig = std::make_unique<EditorRig>(options);
        ASSERT_TRUE(rig->inst->activate(48000.0, 1, 512));
        pa = rig->inst->patternAccess();
        ASSERT_NE(pa, nullptr);
        static gui_test::FakePatterns patterns;
        static gui_test::FakeHost host;
        layout = plugincore::buildLayout(windowSpecFor(&patterns, &host), false);
        bank = plugincore::BankGeometry::make(layout.bankArea, kPatternCount);
        toolbar = plugincore::SeqToolbarLayout::make(layout.seqArea);
    }

    plugincore::SeqGrid grid() const {
        return plugincore::SeqGrid::make(layout.seqArea, kStepCount, pa->seqLength());
    }
    // The middle of a note's cell in a visible column.
    EditorRig::Point note(int column, int n) const {
        const plugincore::SeqGrid g = grid();
        return {g.columnX(column) + g.cw / 2.0,
                g.noteRowTop(n) + plugincore::SeqGrid::kNoteRow / 2.0};
    }
    static EditorRig::Point middle(const plugincore::Rect& r) {
        return {r.x + r.w / 2.0, r.y + r.h / 2.0};
    }

    void click(const EditorRig::Point& p, int button = 1) { rig->click(p.x, p.y, button); }
    void undo() {
        rig->input.holdControl(true);
        rig->input.key(XK_z);
        rig->input.holdControl(false);
        rig->settle();
    }
    void redo(bool withY) {
        rig->input.holdControl(true);
        if (!withY) rig->input.holdShift(true);
        rig->input.key(withY ? XK_y : XK_z);
        if (!withY) rig->input.holdShift(false);
        rig->input.holdControl(false);
        rig->settle();
    }
    void press(const EditorRig::Point& p) {
        rig->input.moveTo(p.x, p.y);
        rig->settle();
        rig->input.press(1);
        rig->settle();
    }
    void moveTo(const EditorRig::Point& p) {
        rig->input.moveTo(p.x, p.y);
        rig->settle();
    }
    void release() {
        rig->input.release(1);
        rig->settle();
    }

    // The whole instance as the host's project keeps it: parameters, bank, chains, key map.
    std::vector<std::uint8_t> state() {
        rig->flushGestures(); // the editor's parameter changes reach the instance
        const auto* ext =
            static_cast<const clap_plugin_state_t*>(rig->inst->extension(CLAP_EXT_STATE));
        mbtest::OStream out;
        if (ext == nullptr || !ext->save(rig->inst->clapPlugin(), out.clap())) return {};
        return out.data;
    }

    EditorRig::Point lane(int column, int l) const {
        const plugincore::SeqGrid g = grid();
        return {g.columnX(column) + g.cw / 2.0, g.laneTop(l) + 8.0};
    }
    EditorRig::Point octaveBox(int column) const {
        const plugincore::SeqGrid g = grid();
        return {g.columnX(column) + g.cw / 2.0, g.top + 7.0};
    }
    EditorRig::Point tool(ToolItem item) const { return middle(toolbar[item]); }
    // A chain row's right arrow.
    EditorRig::Point chainRight(int row) const {
        return {bank.area.right() - 14.0, bank.chainTop + 21.0 * row + 9.0};
    }

    std::vector<std::uint16_t> pattern(int p) const {
        std::vector<std::uint16_t> steps;
        for (int s = 0; s < kStepCount; ++s)
            steps.push_back(pa->seqStep(p, s).pack());
        return steps;
    }

    // The pixels of a rectangle of the editor window (the scale is 1: design units are pixels),
    // with the pointer away from the window so that no hover mark is drawn.
    std::vector<unsigned long> pixels(const plugincore::Rect& r) const {
        rig->input.park();
        Display* d = rig->parent.display();
        XSync(d, False);
        XImage* image =
            XGetImage(d, rig->editorWindow(), static_cast<int>(r.x), static_cast<int>(r.y),
                      static_cast<unsigned>(r.w), static_cast<unsigned>(r.h), AllPlanes, ZPixmap);
        std::vector<unsigned long> out;
        if (image == nullptr) return out;
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x)
                out.push_back(XGetPixel(image, x, y));
        XDestroyImage(image);
        return out;
    }

    // A key played on the host's keyboard, as note events into one block.
    void playKey(int key) {
        mbtest::EventList in;
        in.noteOn(0, static_cast<int16_t>(key), 0.8);
        in.noteOff(100, static_cast<int16_t>(key));
        rig->inst->process(256, &in);
    }

    std::unique_ptr<EditorRig> rig;
    plugincore::PatternAccess* pa = nullptr;
    plugincore::Layout layout;
    plugincore::BankGeometry bank;
    plugincore::SeqToolbarLayout toolbar;
};

// Arms MAP in Live mode, clicks pattern 6, plays a key through the host's input events, sees the
// button named after it, and forgets it again.
void learnAKeyForPattern6(ModuleRig& m) {
    m.rig->hostSets(kParamMode, static_cast<double>(PlayMode::Live));
    m.rig->settle();
    m.click(m.middle(m.toolbar[ToolItem::Map]));
    const plugincore::Rect button6 = m.bank.button(5);
    m.rig->input.park();
    m.rig->settle();
    const std::vector<unsigned long> unmapped = m.pixels(button6);
    ASSERT_FALSE(unmapped.empty());

    m.click(m.middle(button6));
    EXPECT_EQ(m.pa->seqLearnTarget(), 5);
    ASSERT_TRUE(m.rig->waitUntil([&] { return m.pixels(button6) != unmapped; }));
    const std::vector<unsigned long> waiting = m.pixels(button6);
    m.playKey(60);
    EXPECT_EQ(m.pa->seqMappedNote(5), 60);
    EXPECT_EQ(m.pa->seqLearnTarget(), -1);
    // The button now carries the key's name: neither the waiting look nor the plain number.
    EXPECT_TRUE(m.rig->waitUntil([&] {
        const std::vector<unsigned long> now = m.pixels(button6);
        return now != unmapped && now != waiting;
    }));

    // The mapped key selects pattern 6 from now on.
    m.playKey(60);
    EXPECT_EQ(m.rig->value(kParamPattern), 6.0);

    // A right press forgets it, and with pattern 1 shown again the button looks as before.
    m.rig->hostSets(kParamPattern, 1.0);
    m.click(m.middle(button6), 3);
    EXPECT_EQ(m.pa->seqMappedNote(5), -1);
    EXPECT_TRUE(m.rig->waitUntil([&] { return m.pixels(button6) == unmapped; }));
}

class SeqModule : public ::testing::Test, protected ModuleRig {
protected:
    void SetUp() override {
        if (!gui_test::haveDisplay()) GTEST_SKIP() << "no X server with XTEST";
        open();
    }
};

TEST_F(SeqModule, PaintEraseAndASlidPhraseReachTheInstrumentsBank) {
    const std::vector<std::uint16_t> before = pattern(0);
    // A row the step does not hold: the press sets the note, a second press makes a rest.
    const int row = pa->seqStep(0, 3).note == 2 ? 4 : 2;
    click(note(3, row));
    EXPECT_EQ(pa->seqStep(0, 3).note, row);
    click(note(3, row));
    EXPECT_EQ(pa->seqStep(0, 3).note, -1);

    // Step 4 to step 8 along one row, then back to step 6 in the same stroke: the steps the
    // phrase leaves get their notes back.
    const std::vector<std::uint16_t> erased = pattern(0);
    rig->input.moveTo(note(3, kG).x, note(3, kG).y);
    rig->settle();
    rig->input.press(1);
    rig->settle();
    for (const int column : {5, 7}) {
        rig->input.moveTo(note(column, kG).x, note(column, kG).y);
        rig->settle();
    }
    for (int s = 3; s <= 7; ++s) {
        EXPECT_EQ(pa->seqStep(0, s).note, kG) << s;
        EXPECT_EQ(pa->seqStep(0, s).slide, s != 7) << s;
    }
    rig->input.moveTo(note(5, kG).x, note(5, kG).y);
    rig->settle();
    rig->input.release(1);
    rig->settle();
    for (int s = 3; s <= 5; ++s) {
        EXPECT_EQ(pa->seqStep(0, s).note, kG) << s;
        EXPECT_EQ(pa->seqStep(0, s).slide, s != 5) << s;
    }
    for (int s = 6; s < kStepCount; ++s)
        EXPECT_EQ(pa->seqStep(0, s).pack(), erased[static_cast<std::size_t>(s)]) << s;

    // Every edit undone, one step each, back to the bank from before.
    for (int i = 0; i < 3; ++i)
        undo();
    EXPECT_EQ(pattern(0), before);
}

TEST_F(SeqModule, ThePatternMapLearnsAKeyPlayedThroughTheHost) {
    learnAKeyForPattern6(*this);
}

// The same with the editor ticked by its own clock thread, while the test's thread plays the
// key: the learned key crosses from the audio side to the editor's thread.
class SeqModuleOwnClock : public ::testing::Test, protected ModuleRig {
protected:
    void SetUp() override {
        if (!gui_test::haveDisplay()) GTEST_SKIP() << "no X server with XTEST";
        open({.timerSupport = false});
    }
};

TEST_F(SeqModuleOwnClock, ThePatternMapLearnsAKeyPlayedThroughTheHost) {
    learnAKeyForPattern6(*this);
}

TEST_F(SeqModule, APlayingLongPatternTurnsThePageUnderThePointer) {
    rig->hostSets(kParamSeqSteps, 64.0);
    rig->hostSets(kParamMode, static_cast<double>(PlayMode::Sequencer));
    rig->settle();
    ASSERT_EQ(pa->seqLength(), 64);
    mbtest::Transport transport;
    transport.playing = true;
    for (int block = 0; block < 2000 && pa->seqPlayhead() < 33; ++block) {
        rig->inst->process(512, nullptr, nullptr, &transport);
        transport.advance(512, 48000.0);
    }
    ASSERT_GE(pa->seqPlayhead(), 32);
    ASSERT_LT(pa->seqPlayhead(), 64);
    rig->settle();

    // The first column now shows step 33: a press there writes step 33, not step 1.
    const std::vector<std::uint16_t> before = pattern(0);
    const int row = pa->seqStep(0, 32).note == 2 ? 4 : 2;
    click(note(0, row));
    EXPECT_EQ(pa->seqStep(0, 32).note, row);
    EXPECT_EQ(pa->seqStep(0, 0).pack(), before[0]);
}

// Each kind of edit the editor makes, through the module: it changes the instance's state, Ctrl+Z
// brings back the exact state from before it, Ctrl+Shift+Z and Ctrl+Y the state after it.
struct ModuleEdit {
    const char* name;
    std::function<void(ModuleRig&)> setup; // may be empty
    std::function<void(ModuleRig&)> act;
    std::function<void(ModuleRig&)> check; // what the edit left, beyond the state's change
};

const ModuleEdit kModuleEdits[] = {
    {"a flag drag", nullptr,
     [](ModuleRig& m) {
         const bool on = !m.pa->seqStep(0, 3).slide;
         m.press(m.lane(3, 0));
         m.moveTo(m.lane(5, 1)); // any height: the drag keeps to its lane
         m.release();
         for (int s = 3; s <= 5; ++s)
             EXPECT_EQ(m.pa->seqStep(0, s).slide, on) << s;
     },
     nullptr},
    {"the octave box",
     [](ModuleRig& m) {
         m.pa->seqSetStep(0, 2, Step{5, 0, false, false, false});
     },
     [](ModuleRig& m) { m.click(m.octaveBox(2)); },
     [](ModuleRig& m) { EXPECT_EQ(m.pa->seqStep(0, 2).octave, 1); }},
    {"rotate", nullptr, [](ModuleRig& m) { m.click(m.tool(ToolItem::RotateRight)); }, nullptr},
    {"transpose", nullptr, [](ModuleRig& m) { m.click(m.tool(ToolItem::TransposeUp)); }, nullptr},
    {"the octave buttons", nullptr, [](ModuleRig& m) { m.click(m.tool(ToolItem::OctaveDown)); },
     [](ModuleRig& m) { EXPECT_EQ(m.rig->value(kParamPatternOctave), -1.0); }},
    {"GEN", nullptr, [](ModuleRig& m) { m.click(m.tool(ToolItem::Generate)); },
     [](ModuleRig& m) { EXPECT_NE(m.rig->value(kParamRandSeed), 1.0); }},
    {"seed - at 0", [](ModuleRig& m) { m.rig->hostSets(kParamRandSeed, 0.0); },
     [](ModuleRig& m) { m.click(m.tool(ToolItem::SeedDown)); },
     [](ModuleRig& m) { EXPECT_EQ(m.rig->value(kParamRandSeed), kGeneratorSeedMax); }},
    {"seed + at the largest seed",
     [](ModuleRig& m) { m.rig->hostSets(kParamRandSeed, kGeneratorSeedMax); },
     [](ModuleRig& m) { m.click(m.tool(ToolItem::SeedUp)); },
     [](ModuleRig& m) { EXPECT_EQ(m.rig->value(kParamRandSeed), 0.0); }},
    {"DEL", nullptr, [](ModuleRig& m) { m.click(m.middle(m.bank.del)); },
     [](ModuleRig& m) { EXPECT_TRUE(m.pa->seqPatternEmpty(0)); }},
    {"COPY on pattern 1, PASTE on pattern 7",
     [](ModuleRig& m) {
         m.click(m.middle(m.bank.copy));
         m.rig->hostSets(kParamPattern, 7.0);
         m.rig->settle();
     },
     [](ModuleRig& m) { m.click(m.middle(m.bank.paste)); },
     [](ModuleRig& m) { EXPECT_EQ(m.pattern(6), m.pattern(0)); }},
    {"a chain row", nullptr, [](ModuleRig& m) { m.click(m.chainRight(0)); },
     [](ModuleRig& m) {
         EXPECT_EQ(m.rig->inst->guiDelegate()->guiParamValue(kParamChainMode), 1.0);
     }},
};

class SeqModuleEdit : public ::testing::TestWithParam<ModuleEdit>, protected ModuleRig {
protected:
    void SetUp() override {
        if (!gui_test::haveDisplay()) GTEST_SKIP() << "no X server with XTEST";
        open();
    }
};

TEST_P(SeqModuleEdit, UndoesToTheExactStateAndRedoes) {
    const ModuleEdit& c = GetParam();
    if (c.setup) c.setup(*this);
    rig->settle();
    const std::vector<std::uint8_t> before = state();
    ASSERT_FALSE(before.empty());
    c.act(*this);
    const std::vector<std::uint8_t> after = state();
    if (c.check) c.check(*this);
    EXPECT_NE(after, before) << "the edit changed nothing";
    undo();
    EXPECT_EQ(state(), before) << "undo";
    redo(false);
    EXPECT_EQ(state(), after) << "redo with Ctrl+Shift+Z";
    undo();
    redo(true);
    EXPECT_EQ(state(), after) << "redo with Ctrl+Y";
}

INSTANTIATE_TEST_SUITE_P(Kinds, SeqModuleEdit, ::testing::ValuesIn(kModuleEdits),
                         [](const ::testing::TestParamInfo<ModuleEdit>& param) {
                             std::string name;
                             for (const char* c = param.param.name; *c != '\0'; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return std::to_string(param.index) + "_" + name;
                         });

// PREV on pattern 1 stays on pattern 1; NEXT moves on.
TEST_F(SeqModule, PrevOnTheFirstPatternStaysThere) {
    click(middle(bank.prev));
    EXPECT_EQ(rig->value(kParamPattern), 1.0);
    click(middle(bank.next));
    EXPECT_EQ(rig->value(kParamPattern), 2.0);
    click(middle(bank.prev));
    EXPECT_EQ(rig->value(kParamPattern), 1.0);
}

} // namespace
