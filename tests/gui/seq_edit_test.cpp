// Pattern edits made with the pointer in the sequencer view and the bank panel, each checked
// three ways on a real bank: the pattern the edit leaves, Ctrl+Z putting back the exact bank and
// parameters from before, and Ctrl+Shift+Z and Ctrl+Y bringing the edit back.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "gui/seq_view_rig.h"
#include "params/param_table.h"
#include "pattern/generator.h"

using gui_test::Point;
using gui_test::SeqRig;
using gui_test::SeqTargets;
using plugincore::Step;
using plugincore::ToolItem;
using namespace mirzobaltek;

namespace {

// Note rows by semitone above C, as t.note takes them and as Step::note stores them.
constexpr int kC = 0;
constexpr int kD = 2;
constexpr int kG = 7;
// Flag lane indexes for t.lane.
constexpr int kSlide = 0;
constexpr int kAccent = 1;

// Everything an edit may touch: the bank, every parameter and the per-pattern chain settings.
struct Snapshot {
    PatternBank bank;
    std::vector<double> params;
    std::vector<double> chains;

    // The defaulted comparison checks every bank entry, every parameter and every chain value, so
    // any stray change fails a comparison.
    bool operator==(const Snapshot&) const = default;
};

// What differs is what matters when two snapshots do: the changed steps and values, briefly.
void PrintTo(const Snapshot& s, std::ostream* out) {
    // gtest calls this to print a Snapshot in a failed comparison. It counts bank entries whose
    // low four bits are nonzero and folds every entry into a hash (0*31+1 = 1, then 1*31+2 = 33
    // for entries 1, 2), so differing banks usually print differing sums.
    int notes = 0;
    std::uint32_t sum = 0;
    for (const std::uint16_t v : s.bank) {
        notes += (v & 0xF) != 0;
        sum = sum * 31u + v;
    }
    *out << "bank of " << notes << " notes (sum " << sum << "), pattern " << s.params[kParamPattern]
         << ", seed " << s.params[kParamRandSeed] << ", octave " << s.params[kParamPatternOctave]
         << ", length " << s.params[kParamChainLength] << ", trigger "
         << s.params[kParamPatternTrigger] << ", chain of 1: " << s.chains[0] << " x "
         << s.chains[1];
}

Snapshot snapshot(SeqRig& rig) {
    // Parameters are read by id from 0 to kParamCount - 1, so params[id] is parameter id; chains
    // holds mode and repeat for each pattern in turn, at 2p and 2p + 1.
    Snapshot s{rig.bank().bank(), {}, {}};
    for (std::uint32_t id = 0; id < kParamCount; ++id)
        s.params.push_back(rig.delegate().value(id));
    for (int p = 0; p < kPatternCount; ++p) {
        s.chains.push_back(rig.bank().chainMode(p));
        s.chains.push_back(rig.bank().chainRepeat(p));
    }
    return s;
}

Step at(const PatternSteps& p, int i) {
    return Step::unpack(p[static_cast<std::size_t>(i)]);
}

void put(PatternSteps& p, int i, const Step& s) {
    p[static_cast<std::size_t>(i)] = s.pack();
}

// Changes one step of the expected pattern.
void change(PatternSteps& p, int i, const std::function<void(Step&)>& fn) {
    Step s = at(p, i);
    fn(s);
    put(p, i, s);
}

struct EditCase {
    const char* name;
    std::function<void(SeqRig&)> setup; // may be empty
    std::function<void(SeqRig&, const SeqTargets&)> act;
    // The pattern on screen as the edit should leave it, from what it held before (all 128
    // steps; every other pattern must stay as it was).
    std::function<void(PatternSteps&, SeqRig&)> expect;
    // Parameters the edit should have set, beyond the pattern.
    std::function<void(SeqRig&)> check;
};

// Each expect starts from the shown pattern as it was before the edit, so any step that a case
// does not change must come back exactly as it was.
const EditCase kEdits[] = {
    {"a press on a note row sets that note", nullptr,
     [](SeqRig& r, const SeqTargets& t) { r.click(t.note(3, kD)); },
     [](PatternSteps& p, SeqRig&) { change(p, 3, [](Step& s) { s.note = kD; }); }, nullptr},
    {"a press on the step's own note makes a rest", nullptr,
     [](SeqRig& r, const SeqTargets& t) { r.click(t.note(6, kC)); },
     [](PatternSteps& p, SeqRig&) {
         // A rest also loses its slide.
         change(p, 6, [](Step& s) {
             s.note = -1;
             s.slide = false;
         });
     },
     nullptr},
    {"the right button erases whatever row it presses", nullptr,
     [](SeqRig& r, const SeqTargets& t) { r.click(t.note(5, kG), 3); },
     [](PatternSteps& p, SeqRig&) { change(p, 5, [](Step& s) { s.note = -1; }); }, nullptr},
    {"a drag along the row draws one slid phrase", nullptr,
     [](SeqRig& r, const SeqTargets& t) {
         r.drag(t.note(3, kG), {t.note(5, kG), t.note(7, kG)});
     },
     [](PatternSteps& p, SeqRig&) {
         // Every step of the phrase slides into the next except step 7, which ends it.
         for (int i = 3; i <= 7; ++i)
             change(p, i, [i](Step& s) {
                 s.note = kG;
                 s.octave = 0;
                 s.slide = i != 7;
             });
     },
     nullptr},
    {"a phrase drawn back gives the steps it leaves their notes again", nullptr,
     [](SeqRig& r, const SeqTargets& t) {
         r.drag(t.note(3, kG), {t.note(7, kG), t.note(5, kG)});
     },
     [](PatternSteps& p, SeqRig&) {
         // Drawn out to 7 and back to 5: steps 6 and 7 must hold their old values again, since
         // only 3..5 change.
         for (int i = 3; i <= 5; ++i)
             change(p, i, [i](Step& s) {
                 s.note = kG;
                 s.octave = 0;
                 s.slide = i != 5;
             });
     },
     nullptr},
    {"an erasing drag erases every step it passes", nullptr,
     [](SeqRig& r, const SeqTargets& t) { r.drag(t.note(0, kC), {t.note(2, kD)}); },
     [](PatternSteps& p, SeqRig&) {
         for (int i = 0; i <= 2; ++i)
             change(p, i, [](Step& s) {
                 s.note = -1;
                 s.slide = false;
             });
     },
     nullptr},
    {"a flag drag sets the pressed step's new flag along the way", nullptr,
     [](SeqRig& r, const SeqTargets& t) {
         // The drag starts on step 3's slide lane and passes over an accent lane and a note row;
         // slide is still what is set on 3..7, taken from the pressed step's toggled flag.
         r.drag(t.lane(3, kSlide), {t.lane(5, kAccent), t.note(7, kC)});
     },
     [](PatternSteps& p, SeqRig&) {
         for (int i = 3; i <= 7; ++i)
             change(p, i, [](Step& s) { s.slide = true; });
     },
     nullptr},
    {"a flag press toggles it off", nullptr,
     [](SeqRig& r, const SeqTargets& t) { r.click(t.lane(0, kAccent)); },
     [](PatternSteps& p, SeqRig&) { change(p, 0, [](Step& s) { s.accent = false; }); }, nullptr},
    {"the octave box's upper half raises the octave", nullptr,
     [](SeqRig& r, const SeqTargets& t) { r.click(t.octave(2, true)); },
     [](PatternSteps& p, SeqRig&) { change(p, 2, [](Step& s) { s.octave = 2; }); }, nullptr},
    {"the lower half lowers it, also on a rest", nullptr,
     [](SeqRig& r, const SeqTargets& t) { r.click(t.octave(3, false)); },
     [](PatternSteps& p, SeqRig&) { change(p, 3, [](Step& s) { s.octave = -1; }); }, nullptr},
    {"the right button takes the octave mark away", nullptr,
     [](SeqRig& r, const SeqTargets& t) { r.click(t.octave(10, true), 3); },
     [](PatternSteps& p, SeqRig&) { change(p, 10, [](Step& s) { s.octave = 0; }); }, nullptr},
    {"rotate right moves every step of the length one place on", nullptr,
     [](SeqRig& r, const SeqTargets& t) { r.click(t.tool(ToolItem::RotateRight)); },
     [](PatternSteps& p, SeqRig&) { std::rotate(p.begin(), p.begin() + 15, p.begin() + 16); },
     nullptr},
    {"rotate left moves them back", nullptr,
     [](SeqRig& r, const SeqTargets& t) { r.click(t.tool(ToolItem::RotateLeft)); },
     [](PatternSteps& p, SeqRig&) { std::rotate(p.begin(), p.begin() + 1, p.begin() + 16); },
     nullptr},
    {"transpose up", nullptr,
     [](SeqRig& r, const SeqTargets& t) { r.click(t.tool(ToolItem::TransposeUp)); },
     [](PatternSteps& p, SeqRig&) {
         // A fresh TransposeMemory gives the result a first transpose would give.
         TransposeMemory fresh;
         transposePattern(p, 1, fresh);
     },
     nullptr},
    {"transpose down", nullptr,
     [](SeqRig& r, const SeqTargets& t) { r.click(t.tool(ToolItem::TransposeDown)); },
     [](PatternSteps& p, SeqRig&) {
         TransposeMemory fresh;
         transposePattern(p, -1, fresh);
     },
     nullptr},
    {"the octave buttons set the pattern octave", nullptr,
     [](SeqRig& r, const SeqTargets& t) { r.click(t.tool(ToolItem::OctaveUp)); }, nullptr,
     [](SeqRig& r) { EXPECT_EQ(r.delegate().value(kParamPatternOctave), 1.0); }},
    {"the octave display sets it back to 0",
     [](SeqRig& r) { r.delegate().set(kParamPatternOctave, -3.0); },
     [](SeqRig& r, const SeqTargets& t) { r.click(t.tool(ToolItem::Octave)); }, nullptr,
     [](SeqRig& r) { EXPECT_EQ(r.delegate().value(kParamPatternOctave), 0.0); }},
    {"GEN writes the pattern of a new seed", nullptr,
     [](SeqRig& r, const SeqTargets& t) { r.click(t.tool(ToolItem::Generate)); },
     [](PatternSteps& p, SeqRig& r) {
         // The seed is read after the click, since GEN chooses it; the check only requires that it
         // differs from 1.
         GenSettings g;
         g.seed = r.bank().seqSeed();
         generatePattern(g, p);
     },
     [](SeqRig& r) { EXPECT_NE(r.bank().seqSeed(), 1u); }},
    {"seed - at 0 wraps to the largest seed",
     [](SeqRig& r) { r.delegate().set(kParamRandSeed, 0.0); },
     [](SeqRig& r, const SeqTargets& t) { r.click(t.tool(ToolItem::SeedDown)); },
     [](PatternSteps& p, SeqRig&) {
         GenSettings g;
         g.seed = kGeneratorSeedMax;
         generatePattern(g, p);
     },
     [](SeqRig& r) { EXPECT_EQ(r.bank().seqSeed(), kGeneratorSeedMax); }},
    {"seed + at the largest seed wraps to 0",
     [](SeqRig& r) { r.delegate().set(kParamRandSeed, kGeneratorSeedMax); },
     [](SeqRig& r, const SeqTargets& t) { r.click(t.tool(ToolItem::SeedUp), 3); },
     [](PatternSteps& p, SeqRig&) {
         GenSettings g;
         g.seed = 0;
         generatePattern(g, p);
     },
     [](SeqRig& r) { EXPECT_EQ(r.bank().seqSeed(), 0u); }},
    {"DEL empties the pattern on screen", nullptr,
     [](SeqRig& r, const SeqTargets& t) { r.click(t.del()); },
     [](PatternSteps& p, SeqRig&) { p.fill(kEmptyStep); }, nullptr},
    {"COPY on pattern 1 and PASTE on pattern 7 copy all 128 steps",
     [](SeqRig& r) {
         // Step 127 is set so a copy of only the first steps would be caught. COPY and select run
         // in setup, so the snapshot before the edit already shows pattern 7 and undo covers only
         // PASTE.
         PatternSteps tail = r.bank().pattern(0);
         put(tail, 127, Step{kD, 1, true, false, true});
         r.bank().setPattern(0, tail);
         r.click(r.at().copy());
         r.select(6);
     },
     [](SeqRig& r, const SeqTargets& t) { r.click(t.paste()); },
     [](PatternSteps& p, SeqRig& r) { p = r.bank().pattern(0); }, nullptr},
    {"the CHAIN row's right arrow steps the pattern's chain mode", nullptr,
     [](SeqRig& r, const SeqTargets& t) { r.click(t.chain(0, 1)); }, nullptr,
     [](SeqRig& r) { EXPECT_EQ(r.bank().chainMode(0), 1.0); }},
    {"a drag on the REPEAT box sweeps its range over 200 units", nullptr,
     [](SeqRig& r, const SeqTargets& t) {
         // The pointer moves straight up from the box, 20 units and then 50.
         const Point box = t.chain(1, 0);
         r.drag(box, {{box.x, box.y - 20.0}, {box.x, box.y - 50.0}});
     },
     nullptr, [](SeqRig& r) { EXPECT_EQ(r.bank().chainRepeat(0), 65.0); }},
    {"the wheel on LENGTH nudges it", nullptr,
     [](SeqRig& r, const SeqTargets& t) { r.click(t.chain(2, 0), 4); }, nullptr,
     [](SeqRig& r) { EXPECT_EQ(r.delegate().value(kParamChainLength), 5.0); }},
    {"the right button sets TRIGGER back to its default",
     [](SeqRig& r) { r.delegate().set(kParamPatternTrigger, 2.0); },
     [](SeqRig& r, const SeqTargets& t) { r.click(t.chain(3, 0), 3); }, nullptr,
     [](SeqRig& r) { EXPECT_EQ(r.delegate().value(kParamPatternTrigger), 0.0); }},
};

class SeqEdit : public ::testing::TestWithParam<EditCase> {
protected:
    void SetUp() override {
        if (!gui_test::haveDisplay()) GTEST_SKIP() << "no X server with XTEST";
    }
};

TEST_P(SeqEdit, LeavesThePatternAndUndoesAndRedoesExactly) {
    const EditCase& c = GetParam();
    SeqRig rig;
    if (c.setup) c.setup(rig);
    rig.window().settle();
    // Taken before the edit, because the expectations apply to the pattern that was on screen.
    const int shown = rig.bank().seqShownPattern();
    const Snapshot before = snapshot(rig);

    c.act(rig, rig.at());
    const Snapshot after = snapshot(rig);
    PatternBank expected = before.bank;
    // The expected bank is the old bank with the shown pattern replaced by expect's result;
    // without expect the copy stays unchanged, so the bank must equal the old one.
    PatternSteps edited = rig.bank().pattern(shown);
    {
        PatternSteps p{};
        std::copy_n(bankPattern(before.bank, shown).begin(), kStepCount, p.begin());
        if (c.expect) c.expect(p, rig);
        edited = p;
    }
    std::copy(edited.begin(), edited.end(), bankPattern(expected, shown).begin());
    EXPECT_EQ(after.bank, expected);
    if (c.check) c.check(rig);
    // Every case must change something, a parameter or chain value if not the bank.
    EXPECT_NE(after, before) << "the edit changed nothing";

    rig.undo();
    EXPECT_EQ(snapshot(rig), before) << "undo";
    // With nothing older to undo, this undo must leave everything as it is.
    rig.undo(); // nothing older: changes nothing
    EXPECT_EQ(snapshot(rig), before) << "a second undo";
    rig.redo();
    EXPECT_EQ(snapshot(rig), after) << "redo with Ctrl+Shift+Z";
    // Undone again so that Ctrl+Y is tested redoing the same edit from the same state.
    rig.undo();
    rig.redo(true);
    EXPECT_EQ(snapshot(rig), after) << "redo with Ctrl+Y";
}

INSTANTIATE_TEST_SUITE_P(Gestures, SeqEdit, ::testing::ValuesIn(kEdits),
                         [](const ::testing::TestParamInfo<EditCase>& param) {
                             // Test names keep only letters and digits, cut to 40 and prefixed by
                             // the case index so they stay unique: case 0 becomes
                             // "0_apressonanoterowsetsthatnote".
                             std::string name;
                             for (const char* c = param.param.name; *c != '\0'; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return std::to_string(param.index) + "_" + name.substr(0, 40);
                         });

} // namespace
