// The editor's access to the bank and the sequencer, through the instance's PatternAccess:
// range checks, step edits, transposition, the generator, the map, pattern stepping with its
// host gesture, and the MIDI export.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "integration/seq_host_rig.h"
#include "presets/preset_test_support.h"

namespace seqtest {
namespace {

using mirzobaltek::kParamRandSeed;
using mirzobaltek::Step;

// Checks every field a rest carries (note -1, octave 0, no slide, accent or vibrato), so a read
// that only happens to get a negative note still fails.
void expectRest(const Step& s) {
    EXPECT_EQ(s.note, -1);
    EXPECT_EQ(s.octave, 0);
    EXPECT_FALSE(s.slide);
    EXPECT_FALSE(s.accent);
    EXPECT_FALSE(s.vibrato);
}

// The three events one editor edit sends to the host, in order; the zero times are never compared,
// because expectEvents checks only type, id and value.
std::vector<ParamEvent> gestureFor(clap_id id, double value) {
    return {{0, CLAP_EVENT_PARAM_GESTURE_BEGIN, id, 0.0},
            {0, CLAP_EVENT_PARAM_VALUE, id, value},
            {0, CLAP_EVENT_PARAM_GESTURE_END, id, 0.0}};
}

// Compares in order and ignores times, so a gesture is matched whichever sample of the drained
// block it landed on; the size assertion stops the loop before it can index past got.
void expectEvents(const std::vector<ParamEvent>& got, const std::vector<ParamEvent>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].type, want[i].type) << i;
        EXPECT_EQ(got[i].id, want[i].id) << i;
        EXPECT_EQ(got[i].value, want[i].value) << i;
    }
}

// Writes the last valid cell (pattern 63, step 127) first, so the corner survives beside the
// rejected edits and the saved blob holds a non-default step to compare against.
TEST(SeqEditor, OutOfRangeIndexesReadAsRestsAndEditNothing) {
    Session s;
    s.pattern().seqSetStep(63, 127, note(5, 1, true));
    const std::vector<uint8_t> before = s.saveState();
    // Pins the blob size, which also proves the save succeeded, since saveState returns an empty
    // vector on failure.
    ASSERT_EQ(before.size(), 17497u);
    // Each pair is out of range on exactly one side: pattern 64, -1 or 1000, or step -1, 128 or 1
    // << 30. Each read must be a rest and each write a no-op.
    const std::pair<int, int> outside[] = {{64, 0}, {0, -1},   {0, 128},
                                           {-1, 0}, {1000, 5}, {5, 1 << 30}};
    for (const auto& [p, i] : outside) {
        expectRest(s.pattern().seqStep(p, i));
        s.pattern().seqSetStep(p, i, note(3));
    }
    // Transposition takes only a pattern index, so the bad values here include a very negative one
    // and a very large one.
    for (int p : {-1, 64, -100000, 1 << 30})
        s.pattern().seqTranspose(p, 5);
    EXPECT_TRUE(s.pattern().seqPatternEmpty(64));
    EXPECT_TRUE(s.pattern().seqPatternEmpty(-1));
    // Byte equality of the whole state shows that no write or transposition reached any pattern.
    EXPECT_EQ(s.saveState(), before);
    // The highest valid indexes still read back, so the range check admits 63 and 127 themselves.
    const Step kept = s.pattern().seqStep(63, 127);
    EXPECT_EQ(kept.note, 5);
    EXPECT_EQ(kept.octave, 1);
    EXPECT_TRUE(kept.accent);
}

// The bank starts with pattern 0 filled and pattern 1 empty; a single step write flips pattern 1's
// emptiness and the preset-edited flag the GUI reads.
TEST(SeqEditor, EditsMarkThePresetEditedAndEmptiness) {
    Session s;
    EXPECT_FALSE(s.pattern().seqPatternEmpty(0)) << "the default pattern";
    EXPECT_TRUE(s.pattern().seqPatternEmpty(1));
    EXPECT_FALSE(s.gui().guiPresetEdited());
    s.pattern().seqSetStep(1, 100, note(0));
    EXPECT_FALSE(s.pattern().seqPatternEmpty(1));
    EXPECT_TRUE(s.gui().guiPresetEdited());
}

TEST(SeqEditor, TransposeMovesNotesAndComesBack) {
    Session s;
    s.fill(2, {note(11, 2), note(0), rest(), note(4, -2)});
    s.pattern().seqTranspose(2, 3);
    // The absolute pitch is note + 12 * octave: 11 + 24 = 35, and +3 would give 38, yet it stays
    // at 35.
    EXPECT_EQ(s.pattern().seqStep(2, 0).note + 12 * s.pattern().seqStep(2, 0).octave, 35)
        << "pinned at the top";
    EXPECT_EQ(s.pattern().seqStep(2, 1).note, 3);
    expectRest(s.pattern().seqStep(2, 2));
    // 4 + 12 * (-2) = -20, and +3 gives -17, so a low note moves freely here.
    EXPECT_EQ(s.pattern().seqStep(2, 3).note + 12 * s.pattern().seqStep(2, 3).octave, -17);
    s.pattern().seqTranspose(2, -3);
    // Transposing by -3 gives back 11 in octave 2, not 35 - 3 = 32, so the pin leaves the step's
    // own pitch recoverable.
    EXPECT_EQ(s.pattern().seqStep(2, 0).note, 11) << "the pinned note comes back";
    EXPECT_EQ(s.pattern().seqStep(2, 0).octave, 2);
    EXPECT_EQ(s.pattern().seqStep(2, 1).note, 0);
    EXPECT_EQ(s.pattern().seqStep(2, 3).note, 4);
    EXPECT_EQ(s.pattern().seqStep(2, 3).octave, -2);
}

TEST(SeqEditor, GenerateWritesTheSeedsLineIntoTheShownPattern) {
    Session s;
    // The pattern parameter is 1-based: 7 shows zero-based pattern 6, which the reads below use.
    s.set(kParamPattern, 7);
    s.pattern().seqGenerate();
    // Seed 1 with the default settings.
    const Step expected[16] = {note(0),
                               note(3, -1, false, true),
                               note(7, -1),
                               note(0),
                               note(0),
                               note(10, 0, true),
                               note(0),
                               note(3, -1),
                               note(10),
                               rest(),
                               note(7, -1, false, true),
                               note(0),
                               note(8),
                               note(3),
                               rest(),
                               note(0, -1, true)};
    // Vibrato is not compared here; only note, octave, slide and accent are fixed for this seed.
    for (int i = 0; i < 16; ++i) {
        const Step got = s.pattern().seqStep(6, i);
        EXPECT_EQ(got.note, expected[i].note) << i;
        EXPECT_EQ(got.octave, expected[i].octave) << i;
        EXPECT_EQ(got.slide, expected[i].slide) << i;
        EXPECT_EQ(got.accent, expected[i].accent) << i;
    }
    // Every step past the sixteen expected ones stays a rest.
    for (int i = 16; i < 128; ++i)
        expectRest(s.pattern().seqStep(6, i));
    // The neighbouring pattern stays empty, so the generator writes only the shown pattern.
    EXPECT_TRUE(s.pattern().seqPatternEmpty(5));
}

TEST(SeqEditor, SeedChangesReachTheHostAndRegenerate) {
    Session s;
    // The length is set to 128 first, so the regeneration that a seed change causes fills the
    // whole pattern.
    s.set(kParamSeqSteps, 128);
    EXPECT_EQ(s.pattern().seqSeed(), 1u);
    EXPECT_EQ(s.pattern().seqSeedMax(), 4294967295u);
    s.pattern().seqSetSeed(4294967295u);
    // The host parameter holds the full 32-bit maximum exactly as a double.
    EXPECT_EQ(s.inst->paramValue(kParamRandSeed), 4294967295.0);
    expectEvents(s.drainEdits(), gestureFor(kParamRandSeed, 4294967295.0));
    int sounding = 0;
    for (int i = 0; i < 128; ++i)
        sounding += s.pattern().seqStep(0, i).note >= 0;
    // More than half of the 128 steps sounding shows that the generated line reached beyond the
    // first sixteen steps.
    EXPECT_GT(sounding, 64) << "all 128 steps generated";

    const uint32_t before = s.pattern().seqSeed();
    // Each call draws a seed different from the current one and reports it to the host with the
    // same gesture as a typed seed.
    s.pattern().seqGenerateNew();
    const uint32_t after = s.pattern().seqSeed();
    EXPECT_NE(after, before);
    expectEvents(s.drainEdits(), gestureFor(kParamRandSeed, after));
    s.pattern().seqGenerateNew();
    EXPECT_NE(s.pattern().seqSeed(), after);
}

TEST(SeqEditor, StepPatternAndOctaveAreHostGestures) {
    struct Case {
        double pattern;
        int delta;
        double expected;
    };
    // Stepping clamps to 1..64 with no wrap: 64 + 1 stays 64, 1 - 1 stays 1, 10 + 3 gives 13, and
    // 10 - 100 gives 1. A gesture is sent even when the clamp leaves the value unchanged.
    for (const Case c : {Case{64, 1, 64}, Case{1, -1, 1}, Case{10, 3, 13}, Case{10, -100, 1}}) {
        Session s;
        s.set(kParamPattern, c.pattern);
        // Drains whatever the setup queued, so only the step's own gesture is compared.
        s.drainEdits();
        s.pattern().seqStepPattern(c.delta);
        // seqPattern is zero-based, hence the -1 against the 1-based parameter value.
        EXPECT_EQ(s.pattern().seqPattern(), static_cast<int>(c.expected) - 1);
        expectEvents(s.drainEdits(), gestureFor(kParamPattern, c.expected));
    }
    Session s;
    // 7 is clamped to 4, and that clamped value is the one the host receives; -2 is in range and
    // kept.
    s.pattern().seqSetPatternOctave(7);
    EXPECT_EQ(s.pattern().seqPatternOctave(), 4);
    expectEvents(s.drainEdits(), gestureFor(kParamPatternOctave, 4));
    s.pattern().seqSetPatternOctave(-2);
    EXPECT_EQ(s.pattern().seqPatternOctave(), -2);
}

TEST(SeqEditor, MapQueriesAndClearing) {
    Session s;
    s.set(kParamMode, kModeLive);
    s.transport.playing = false;
    // Targets 5, -2 and -3 each get more than one key, or a key of their own. Each press goes
    // through a played block while the learn target is set.
    const std::pair<int, int> learn[] = {{60, 5}, {48, 5}, {61, -2}, {62, -2}, {63, -3}};
    for (const auto& [key, target] : learn) {
        s.pattern().seqSetLearnTarget(target);
        mbtest::EventList ev;
        ev.noteOn(0, static_cast<int16_t>(key), 0.8);
        s.play(64, 64, &ev);
    }
    EXPECT_EQ(s.pattern().seqMappedNote(5), 48) << "the lowest key";
    EXPECT_EQ(s.pattern().seqMappedNote(-2), 61);
    EXPECT_EQ(s.pattern().seqMappedNote(-3), 63);
    EXPECT_EQ(s.pattern().seqMappedNote(6), -1);
    // -1 means "no target", so it never reports a key.
    EXPECT_EQ(s.pattern().seqMappedNote(-1), -1) << "unmapped is not a target";
    EXPECT_EQ(s.pattern().seqMappedNote(300), -1);

    // Clearing one target leaves the others; clearing with -1 empties the whole map.
    s.pattern().seqClearMap(-2);
    EXPECT_EQ(s.pattern().seqMappedNote(-2), -1);
    EXPECT_EQ(s.pattern().seqMappedNote(5), 48);
    EXPECT_EQ(s.pattern().seqMappedNote(-3), 63);
    s.pattern().seqClearMap(-1);
    EXPECT_EQ(s.pattern().seqMappedNote(5), -1);
    EXPECT_EQ(s.pattern().seqMappedNote(-3), -1);

    // 64, -4 and larger values are refused, and the learn target falls back to -1.
    for (int bad : {64, -4, 255, 1 << 20}) {
        s.pattern().seqSetLearnTarget(bad);
        EXPECT_EQ(s.pattern().seqLearnTarget(), -1) << bad;
    }
}

// With the transport stopped, a pattern change takes effect at once: nothing is pending, and
// parameter 9 shows zero-based 8.
TEST(SeqEditor, PendingPatternOnlyWhileRunning) {
    Session s;
    s.transport.playing = false;
    s.set(kParamPattern, 9);
    s.play(512);
    EXPECT_EQ(s.pattern().seqPendingPattern(), -1);
    EXPECT_EQ(s.pattern().seqShownPattern(), 8);
    EXPECT_TRUE(s.pattern().seqEnabled());
    EXPECT_FALSE(s.pattern().seqLive());
    // A step count of 200 is clamped to the 128 steps a pattern holds.
    s.set(kParamSeqSteps, 200);
    EXPECT_EQ(s.pattern().seqLength(), 128);
}

TEST(SeqEditor, ExportWritesTheShownPatternAsAMidiFile) {
    presets_test::TempDir tmp;
    // Pointing XDG_RUNTIME_DIR at a temporary directory makes the export land inside it, as the
    // expected path shows.
    presets_test::ScopedEnv runtime{"XDG_RUNTIME_DIR", tmp.path()};
    Session s;
    // Parameter 3 shows zero-based pattern 2, the one fill writes; the file name carries the
    // 1-based number in two digits.
    s.set(kParamPattern, 3);
    s.fill(2, {note(0), note(7, 0, true)});
    s.play(512); // the host tempo of the last block goes into the file
    const std::string path = s.pattern().seqExportMidi();
    EXPECT_EQ(path, tmp.path() + "/mirzobaltek/MirzoBaltek-Pattern-03.mid");
    const std::string bytes = presets_test::readBytes(path);
    // A MIDI header chunk is 14 bytes, so anything longer means track data follows the MThd
    // header.
    ASSERT_GT(bytes.size(), 14u);
    EXPECT_EQ(bytes.substr(0, 4), "MThd");

    s.set(kParamPattern, 4);
    // Pattern 4 (index 3) is empty: the export returns an empty path and creates no file.
    EXPECT_EQ(s.pattern().seqExportMidi(), "") << "an empty pattern has nothing to export";
    EXPECT_FALSE(std::filesystem::exists(tmp.path() + "/mirzobaltek/MirzoBaltek-Pattern-04.mid"));
}

} // namespace
} // namespace seqtest
