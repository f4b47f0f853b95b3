// Sequencer playback through the module with a host transport: where steps and gate ends land,
// swing, slides, velocities, transport starts and loops, pattern triggers and chains.

#include <gtest/gtest.h>

#include <vector>

#include "integration/seq_host_rig.h"

namespace seqtest {
namespace {

// At 120 BPM and 48 kHz a beat lasts 24000 samples, so a 1/16 step is 24000 / 4 = 6000.
constexpr int64_t kStep = 6000; // samples per 1/16 step at 120 BPM and 48 kHz

// Pattern 1 with one distinct key per step (C2 up a semitone per step) over `count` steps.
void chromatic(Session& s, int count) {
    // Step i plays note(i % 12, i / 12), and the tests below expect key 36 + i for it, so every
    // step of up to 16 can be told apart by its key alone.
    std::vector<mirzobaltek::Step> steps;
    for (int i = 0; i < count; ++i)
        steps.push_back(note(i % 12, i / 12));
    s.fill(0, steps);
    s.set(kParamSeqSteps, count);
}

// With swing 75 a pair of steps (12000 samples) splits 9000 / 3000: the odd step starts 3000 late,
// and at 50 % gate the even note lasts 4500 while the odd one lasts 1500. At swing 50 both last
// 3000.
struct SwingCase {
    double swing;
    int64_t oddDelay; // samples an odd step starts late
    int64_t evenGate; // note length of an even step at 50 % gate
    int64_t oddGate;  // and of an odd step
};

class SeqSwing : public ::testing::TestWithParam<SwingCase> {};

TEST_P(SeqSwing, StepsAndGateEndsLandOnExactSamples) {
    const SwingCase c = GetParam();
    Session s;
    chromatic(s, 8);
    s.set(kParamSwing, c.swing);
    // The extra 100 samples bring in the first step of the second pass at 48000, but not its
    // note-off, which would fall at 51000 or later; that is why only eight note-offs are checked.
    s.play(8 * kStep + 100, 512);

    const auto ons = s.noteOns();
    const auto offs = s.noteOffs();
    ASSERT_EQ(ons.size(), 9u) << "eight steps and the first of the next pass";
    for (int j = 0; j < 8; ++j) {
        // An even step starts on its grid sample; an odd step starts late by the swing delay. For
        // example, step 3 at swing 75 starts at 18000 + 3000 = 21000.
        const int64_t onset = j * kStep + (j % 2 ? c.oddDelay : 0);
        EXPECT_EQ(ons[j].time, onset) << "step " << j;
        EXPECT_EQ(ons[j].key, 36 + j);
        EXPECT_EQ(ons[j].port, 0) << "the output note port";
        EXPECT_EQ(offs[j].key, 36 + j);
        EXPECT_EQ(offs[j].time, onset + (j % 2 ? c.oddGate : c.evenGate)) << "step " << j;
        EXPECT_EQ(offs[j].velocity, 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Swings, SeqSwing,
                         ::testing::Values(SwingCase{50.0, 0, 3000, 3000},
                                           SwingCase{75.0, 3000, 4500, 1500}));

TEST(SeqPlayback, DefaultPatternSoundsOnlyWhileTheHostPlays) {
    Session s;
    s.transport.playing = false;
    s.play(kStep * 2);
    EXPECT_EQ(mbtest::peak(s.audio), 0.0f);
    s.transport.playing = true;
    s.play(kStep * 16);
    const size_t start = 2 * kStep;
    // The first 64 samples after the host starts must already sound, so step 0 is not held back
    // until the next block.
    EXPECT_GT(mbtest::peak(s.audio, start, start + 64), 0.01f) << "step 1 starts at once";
    // Steps 3, 9 and 15 are left out of the list, so sound is not required there.
    for (int step : {0, 1, 2, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14}) {
        const size_t at = start + step * kStep;
        EXPECT_GT(mbtest::peak(s.audio, at, at + kStep), 0.05f) << "step " << step;
    }
}

// The first block size, 64, sets the reference that every other size must match event for event. A
// block of 6000 puts every grid step on a block start, while 441 and 4096 cut through steps.
TEST(SeqPlayback, BlockSizesDoNotMoveEvents) {
    std::vector<NoteEvent> first;
    for (uint32_t block : {64u, 441u, 512u, 4096u, 6000u}) {
        Session s;
        chromatic(s, 16);
        s.set(kParamSwing, 62.0);
        s.set(kParamGate, 0.37);
        s.play(20 * kStep, block);
        ASSERT_FALSE(s.notes.empty());
        if (first.empty()) {
            first = s.notes;
            continue;
        }
        ASSERT_EQ(s.notes.size(), first.size()) << "block " << block;
        for (size_t i = 0; i < first.size(); ++i) {
            EXPECT_EQ(s.notes[i].time, first[i].time) << "block " << block << " event " << i;
            EXPECT_EQ(s.notes[i].key, first[i].key);
            EXPECT_EQ(s.notes[i].on, first[i].on);
        }
    }
}

TEST(SeqPlayback, NoteOnVelocitiesCarryTheAccent) {
    struct Case {
        double threshold;
        double plain;
    };
    // An accented step always plays at velocity 1.0. A plain step's velocity follows the accent
    // threshold as listed, written as MIDI values over 127.
    for (const Case c : {Case{100, 80.0 / 127.0}, Case{50, 40.0 / 127.0}, Case{5, 1.0 / 127.0}}) {
        Session s;
        s.fill(0, {note(0, 0, true), note(2)});
        s.set(kParamSeqSteps, 2);
        s.set(kParamAccentThreshold, c.threshold);
        s.play(2 * kStep);
        const auto ons = s.noteOns();
        ASSERT_EQ(ons.size(), 2u);
        EXPECT_EQ(ons[0].velocity, 1.0) << "accented";
        EXPECT_DOUBLE_EQ(ons[1].velocity, c.plain) << "threshold " << c.threshold;
    }
}

TEST(SeqPlayback, EachStepRateSetsTheStepLength) {
    struct Case {
        double rate; // seq_rate: 1/32, 1/16T, 1/16, 1/8T, 1/8
        int64_t step;
    };
    // With 1/16 at 6000 samples, 1/32 is half (3000), the triplets are two thirds of the straight
    // value (4000 and 8000), and 1/8 is 12000. Playing 3 steps plus 100 samples yields exactly
    // four onsets.
    for (const Case c :
         {Case{0, 3000}, Case{1, 4000}, Case{2, 6000}, Case{3, 8000}, Case{4, 12000}}) {
        Session s;
        chromatic(s, 4);
        s.set(kParamSeqRate, c.rate);
        s.play(static_cast<uint32_t>(3 * c.step + 100));
        const auto ons = s.noteOns();
        ASSERT_EQ(ons.size(), 4u) << "rate " << c.rate;
        for (size_t i = 0; i < ons.size(); ++i)
            EXPECT_EQ(ons[i].time, static_cast<int64_t>(i) * c.step) << "rate " << c.rate;
    }
}

// A gate of 0 and a gate of 0.05 both give 300 samples, so any gate below 5 % of the step is
// raised to that minimum.
TEST(SeqPlayback, ShortestGateLastsAtLeastTheMinimum) {
    for (double gate : {0.0, 0.05}) {
        Session s;
        s.fill(0, {note(0)});
        s.set(kParamSeqSteps, 1);
        s.set(kParamGate, gate);
        s.play(kStep);
        ASSERT_EQ(s.notes.size(), 2u);
        EXPECT_EQ(s.notes[1].time - s.notes[0].time, 300) << "5 % of 6000 samples";
    }
}

TEST(SeqPlayback, SlideOverlapsTheNextStep) {
    Session s;
    // A slide into a note, then a slide into a rest.
    s.fill(0, {note(0, 0, false, true), note(2), note(4, 0, false, true), rest()});
    s.set(kParamSeqSteps, 4);
    s.play(4 * kStep);
    // A slid step's note ends 120 samples into the next step, after the next note has already
    // started. A plain step ends at half gate (3000). A slide into a rest likewise ends 120
    // samples into the rest.
    const std::vector<NoteEvent> expected = {
        {0, true, 36},
        {kStep, true, 38},
        {kStep + 120, false, 36},
        {kStep + 3000, false, 38},
        {2 * kStep, true, 40},
        {3 * kStep + 120, false, 40},
    };
    ASSERT_EQ(s.notes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(s.notes[i].time, expected[i].time) << i;
        EXPECT_EQ(s.notes[i].on, expected[i].on) << i;
        EXPECT_EQ(s.notes[i].key, expected[i].key) << i;
    }
    // The engine must still produce audio in the last block.
    EXPECT_GT(mbtest::peak(s.inst->blockLeft()), 0.0f);
}

TEST(SeqPlayback, FullGateReleasesThePreviousNoteAfterTheNextStarts) {
    Session s;
    s.fill(0, {note(0), note(2)});
    s.set(kParamSeqSteps, 2);
    s.set(kParamGate, 1.0);
    s.play(kStep + 10);
    ASSERT_GE(s.notes.size(), 3u);
    EXPECT_TRUE(s.notes[1].on);
    EXPECT_EQ(s.notes[1].key, 38);
    EXPECT_FALSE(s.notes[2].on);
    EXPECT_EQ(s.notes[2].key, 36);
    // At full gate, step 1's note-on and step 0's note-off share sample 6000, with the note-on
    // first, so the port never falls silent between the two.
    EXPECT_EQ(s.notes[1].time, kStep);
    EXPECT_EQ(s.notes[2].time, kStep);
}

struct StartCase {
    double beats;
    int64_t firstTime;
    int firstStep;
};

class SeqTransportStart : public ::testing::TestWithParam<StartCase> {};

// A step begun less than half a step ago is still played; one further back is skipped.
TEST_P(SeqTransportStart, FirstStepFollowsTheBeatPosition) {
    const StartCase c = GetParam();
    Session s;
    chromatic(s, 16);
    s.transport.beats = c.beats;
    s.play(2 * kStep);
    const auto ons = s.noteOns();
    ASSERT_FALSE(ons.empty());
    EXPECT_EQ(ons[0].time, c.firstTime);
    EXPECT_EQ(ons[0].key, 36 + c.firstStep);
}

// Beat 3.5 is step 14 exactly. Beat 3.55 is step 14.2, less than half a step past 14, so step 14
// plays at once. Beat 3.65 is step 14.6, so 14 is skipped and 15 comes at (15 − 14.6) × 6000 =
// 2400. Beat 4.0 is step 16, which wraps to 0, and beat 16.25 is step 65, which is 1 in 16.
INSTANTIATE_TEST_SUITE_P(Beats, SeqTransportStart,
                         ::testing::Values(StartCase{3.5, 0, 14}, StartCase{3.55, 0, 14},
                                           StartCase{3.65, 2400, 15}, StartCase{4.0, 0, 0},
                                           StartCase{16.25, 0, 1}));

TEST(SeqPlayback, TransportWithoutBeatsRunsOnItsOwnClock) {
    Session s;
    chromatic(s, 16);
    s.transport.hasBeats = false;
    s.transport.beats = 3.7; // not a timeline the sequencer may follow
    // Although beats reads 3.7, the sequencer starts at step 0 on sample 0 and counts steps from
    // its own sample clock.
    s.play(3 * kStep + 10, 441);
    const auto ons = s.noteOns();
    ASSERT_EQ(ons.size(), 4u);
    for (size_t i = 0; i < ons.size(); ++i) {
        EXPECT_EQ(ons[i].time, static_cast<int64_t>(i) * kStep);
        EXPECT_EQ(ons[i].key, 36 + static_cast<int>(i));
    }
    // The host now offers its timeline: the position is taken from it, mid-note, and playback
    // goes on from there without cutting the sounding note.
    s.notes.clear();
    s.transport.hasBeats = true;
    // The first run ends at sample 18010, 10 samples into step 3 (key 39), whose 3000-sample gate
    // ends 2990 into this block. Position 9.2 places step 10 at (10 − 9.2) × 6000 = 4800 samples
    // after the block start.
    s.transport.beats = 2.3; // step 9.2
    s.play(kStep, 441);
    ASSERT_FALSE(s.notes.empty());
    EXPECT_FALSE(s.notes[0].on) << "step 3's note ends at its own gate end first";
    EXPECT_EQ(s.notes[0].key, 39);
    const auto after = s.noteOns();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].key, 36 + 10);
    EXPECT_EQ(after[0].time, s.now - kStep + 4800);
}

TEST(SeqPlayback, StoppedTransportPlaysNothingAndStopsTheNotes) {
    Session s;
    chromatic(s, 16);
    s.transport.playing = false;
    s.play(4 * kStep);
    EXPECT_TRUE(s.notes.empty());
    EXPECT_EQ(s.pattern().seqPlayhead(), -1);

    s.transport.playing = true;
    // Playing 7500 samples reaches steps 0 and 1, leaving the playhead on 1.
    s.play(kStep + kStep / 4);
    ASSERT_EQ(s.noteOns().size(), 2u);
    EXPECT_EQ(s.pattern().seqPlayhead(), 1);
    s.transport.playing = false;
    s.play(512);
    ASSERT_FALSE(s.notes.empty());
    EXPECT_FALSE(s.notes.back().on) << "the sounding note ends when the host stops";
    // The note-off lands on the first sample of the stopping block, not at the gate end.
    EXPECT_EQ(s.notes.back().time, s.now - 512);
    EXPECT_EQ(s.pattern().seqPlayhead(), -1);
    EXPECT_EQ(s.pattern().seqPlayingPattern(), -1);
}

// A host may stop calling process once the plug-in asks to sleep, until the next input event.
// A running sequencer starts its steps without any input event, so through a run of rests it
// must keep asking to be called; a stopped one may sleep.
TEST(SeqPlayback, AHostThatLetsThePluginSleepStillHearsTheStepAfterRests) {
    struct Case {
        const char* what;
        bool playing;
        bool hasBeats;
        bool keyHeld;
        size_t notes;
    };
    for (const Case& c : {Case{"playing", true, true, false, 1},
                          Case{"playing without a timeline", true, false, false, 1},
                          Case{"stopped with a key held", false, true, true, 1},
                          Case{"stopped", false, true, false, 0}}) {
        Session s;
        // Only step 12 plays a note; it starts at 72000, inside the 13 × 6000 = 78000 samples
        // processed here.
        std::vector<mirzobaltek::Step> steps(16, rest());
        steps[12] = note(0);
        s.fill(0, steps);
        s.set(kParamSeqSteps, 16);
        s.transport.playing = c.playing;
        s.transport.hasBeats = c.hasBeats;
        mbtest::EventList key;
        key.noteOn(0, 36, 0.8);

        mbtest::OutputEvents out;
        // The plugin is called here directly rather than through s.play, so the transport has to
        // be advanced by hand after each block.
        s.inst->honourSleep = true;
        bool asleep = false;
        for (int64_t done = 0; done < 13 * kStep; done += 512) {
            // The held key arrives only in the first block, and no note-off follows it, so the key
            // stays held throughout.
            const mbtest::EventList* events = done == 0 && c.keyHeld ? &key : nullptr;
            asleep = s.inst->process(512, events, &out, &s.transport) == CLAP_PROCESS_SLEEP;
            s.transport.advance(512, s.inst->sampleRate());
        }
        EXPECT_EQ(out.countOfType(CLAP_EVENT_NOTE_ON), c.notes) << c.what;
        // Only the run that plays nothing may end with the plugin asking to sleep.
        EXPECT_EQ(asleep, c.notes == 0) << c.what;
    }
}

// The sequence of patterns a chain plays, one entry per step (each pass is one beat).
std::vector<int> playedPatterns(Session& s, int steps) {
    std::vector<int> played;
    for (int i = 0; i < steps; ++i) {
        // Each call plays exactly one step in a single block and then records the pattern heard.
        s.play(static_cast<uint32_t>(kStep), static_cast<uint32_t>(kStep));
        played.push_back(s.pattern().seqPlayingPattern());
    }
    return played;
}

TEST(SeqChain, LoopReplaysTheSameRandomChain) {
    Session s;
    for (int p = 0; p < 8; ++p)
        s.fill(p, {note(p)});
    s.set(kParamSeqSteps, 1);
    s.set(kParamChainLength, 8);
    s.set(kParamChainMode, 3); // Random on every pattern
    // 32 one-step passes cover 8 beats before the host jumps back to beat 0.
    const std::vector<int> first = playedPatterns(s, 32);
    // The host loops from beat 8 back to 0 in the middle of a note.
    s.transport.beats = 0.0;
    const std::vector<int> second = playedPatterns(s, 32);
    // The random choices must come out the same when the same positions are replayed, so they
    // cannot depend on how playback arrived at a position.
    EXPECT_EQ(second, first);
    int changes = 0;
    for (size_t i = 1; i < first.size(); ++i)
        changes += first[i] != first[i - 1];
    EXPECT_GT(changes, 10) << "a random chain moves around";
}

// The farthest a CLAP beat position reaches, with a chain that has to be walked pass by pass.
TEST(SeqChain, FarSongPositionStillPlaysInTime) {
    Session s;
    s.fill(0, {note(0)});
    s.fill(1, {note(1)});
    s.set(kParamSeqRate, kRate32nd);
    s.set(kParamSeqSteps, 1);
    s.set(kParamChainLength, 2);
    s.set(kParamChainMode, 1);
    // This is 2^31 beats. At 1/32 rate each step is 3000 samples, and the check allows one sample
    // of rounding at this magnitude.
    s.transport.beats = 2147483648.0;
    s.play(4 * 3000, 512);
    const auto ons = s.noteOns();
    ASSERT_EQ(ons.size(), 4u);
    for (size_t i = 0; i < ons.size(); ++i)
        EXPECT_NEAR(static_cast<double>(ons[i].time), 3000.0 * static_cast<double>(i), 1.0);
}

TEST(SeqChain, NextChainWithRepeats) {
    struct Case {
        int start;
        double repeats;
        std::vector<int> expected;
    };
    // kParamPattern is one-based, so c.start + 1 selects pattern index c.start. Starting at 2 with
    // two repeats plays each pattern twice and wraps from 3 to 0. Starting at 5, outside the chain
    // of 4, plays 5 once and then enters the chain at 0.
    for (const Case& c :
         {Case{2, 2, {2, 2, 3, 3, 0, 0, 1, 1, 2, 2}}, Case{5, 1, {5, 0, 1, 2, 3, 0}}}) {
        Session s;
        s.set(kParamSeqSteps, 1);
        s.set(kParamChainLength, 4);
        s.set(kParamChainMode, 1);
        s.set(kParamChainRepeat, c.repeats);
        s.set(kParamPattern, c.start + 1);
        EXPECT_EQ(playedPatterns(s, static_cast<int>(c.expected.size())), c.expected);
    }
}

TEST(SeqChain, ShownPatternFollowsARunningChain) {
    Session s;
    s.set(kParamSeqSteps, 1);
    s.set(kParamChainMode, 1);
    playedPatterns(s, 3);
    EXPECT_EQ(s.pattern().seqPlayingPattern(), 2);
    EXPECT_EQ(s.pattern().seqShownPattern(), 2);
    // The pattern shown follows the one playing, while the selected pattern stays at 0.
    EXPECT_EQ(s.pattern().seqPattern(), 0);
}

struct TriggerCase {
    double trigger;
    // Trigger 0 waits for the end of the 16-step pattern and then starts pattern 4 at step 0.
    // Trigger 1 switches at the next step and keeps the step position (8). Trigger 2 switches at
    // the next step but restarts from step 0.
    std::vector<std::pair<int, int>> next; // (pattern, step) of the steps after the switch
};

class SeqTrigger : public ::testing::TestWithParam<TriggerCase> {};

// Pattern 5 is selected while step 7 of pattern 1 sounds.
TEST_P(SeqTrigger, SelectionTakesOverAsTheTriggerSays) {
    const TriggerCase c = GetParam();
    Session s;
    s.set(kParamPatternTrigger, c.trigger);
    // Eight one-step blocks leave the playhead on step 7.
    for (int i = 0; i < 8; ++i)
        s.play(static_cast<uint32_t>(kStep), static_cast<uint32_t>(kStep));
    EXPECT_EQ(s.pattern().seqPlayhead(), 7);
    s.set(kParamPattern, 5);
    // Selecting the one-based pattern 5 makes index 4 pending and shown at once, while pattern 0
    // goes on playing.
    EXPECT_EQ(s.pattern().seqPendingPattern(), 4);
    EXPECT_EQ(s.pattern().seqShownPattern(), 4);
    EXPECT_EQ(s.pattern().seqPlayingPattern(), 0);
    for (const auto& [pattern, step] : c.next) {
        s.play(static_cast<uint32_t>(kStep), static_cast<uint32_t>(kStep));
        EXPECT_EQ(s.pattern().seqPlayingPattern(), pattern);
        EXPECT_EQ(s.pattern().seqPlayhead(), step);
    }
    // Once the switch has taken effect, nothing is left pending.
    EXPECT_EQ(s.pattern().seqPendingPattern(), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Triggers, SeqTrigger,
    ::testing::Values(
        TriggerCase{
            0,
            {{0, 8}, {0, 9}, {0, 10}, {0, 11}, {0, 12}, {0, 13}, {0, 14}, {0, 15}, {4, 0}, {4, 1}}},
        TriggerCase{1, {{4, 8}, {4, 9}, {4, 10}}}, TriggerCase{2, {{4, 0}, {4, 1}, {4, 2}}}));

} // namespace
} // namespace seqtest
