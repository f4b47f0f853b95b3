// Held keys and Live mode through the module: transposition by the most recent key, the free
// clock a key starts while the host is stopped, the octave clamp, and the key-to-pattern map
// with its learning and the host gesture it sends.

#include <gtest/gtest.h>

#include <vector>

#include "integration/seq_host_rig.h"

namespace seqtest {
namespace {

// One sixteenth at the rig's 120 BPM and 48 kHz: 48000 * 60 / 120 / 4 = 6000 samples.
constexpr int64_t kStep = 6000;

std::vector<int> keysOf(const std::vector<NoteEvent>& events) {
    std::vector<int> keys;
    for (const NoteEvent& e : events)
        keys.push_back(e.key);
    return keys;
}

// Every step a C without octave mark, so each note's key is 36 plus the transposition.
void allC(Session& s, int steps) {
    // Fills pattern 0, which the default pattern parameter shows, and limits the length so the
    // loop repeats after `steps`.
    s.fill(0, std::vector<mirzobaltek::Step>(static_cast<size_t>(steps), note(0)));
    s.set(kParamSeqSteps, steps);
}

// The host is stopped, so key 40 at sample 1000 starts a free clock there. Steps then fall every
// 6000 samples: 1000, 7000, 13000, 19000, 25000. Key 45 arrives exactly on the 13000 step and
// takes it. Its release at 20000 leaves 40 for the 25000 step, and releasing 40 at 27000 stops
// everything.
TEST(SeqKeys, HeldKeysStartAndTransposeAStoppedSequencer) {
    Session s;
    s.transport.playing = false;
    allC(s, 16);
    mbtest::EventList ev;
    ev.noteOn(1000, 40, 0.8);
    ev.noteOn(13000, 45, 0.8);
    ev.noteOff(20000, 45);
    ev.noteOff(27000, 40);
    s.play(40000, 512, &ev);

    const auto ons = s.noteOns();
    ASSERT_EQ(ons.size(), 5u);
    const std::vector<int64_t> times = {1000, 7000, 13000, 19000, 25000};
    for (size_t i = 0; i < times.size(); ++i)
        EXPECT_EQ(ons[i].time, times[i]) << i;
    EXPECT_EQ(keysOf(ons), (std::vector<int>{40, 40, 45, 45, 40}))
        << "the newest key transposes; releasing it falls back to the one before";
    EXPECT_EQ(s.pattern().seqPlayhead(), -1) << "stopped once the last key is up";
    ASSERT_FALSE(s.notes.empty());
    EXPECT_FALSE(s.notes.back().on);
    EXPECT_EQ(s.notes.back().time, 27000) << "at the release itself";
}

// The host is running, so steps stay on its grid at 0, 6000, 12000 and so on. Key 40 at 8000 first
// affects the 12000 step, key 45 the 18000 step, and after 45 is released at 20000 the 24000 step
// falls back to 40. The release of 40 at 26000 comes after the last step.
TEST(SeqKeys, KeysTransposeAPlayingSequencerWithoutRestarting) {
    Session s;
    allC(s, 16);
    mbtest::EventList ev;
    ev.noteOn(8000, 40, 0.8);
    ev.noteOn(14000, 45, 0.8);
    ev.noteOff(20000, 45);
    ev.noteOff(26000, 40);
    s.play(5 * kStep, 512, &ev);
    const auto ons = s.noteOns();
    ASSERT_EQ(ons.size(), 5u);
    for (size_t i = 0; i < ons.size(); ++i)
        EXPECT_EQ(ons[i].time, static_cast<int64_t>(i) * kStep);
    EXPECT_EQ(keysOf(ons), (std::vector<int>{36, 36, 40, 45, 40}));
}

TEST(SeqKeys, PatternOctaveClampsAtTheTopKey) {
    struct Case {
        double octave;
        int held; // -1 none
        int key;
    };
    // Note 11 in octave 2 sounds at 36 + 11 + 24 = 71. Octave 4 adds 48 to give 119, and a held 50
    // adds a further 14, giving 133, clamped to 127. Octave -4 gives 23, and a held 0 takes that
    // to -13, clamped to 0.
    for (const Case c :
         {Case{0, -1, 71}, Case{4, -1, 119}, Case{4, 50, 127}, Case{-4, -1, 23}, Case{-4, 0, 0}}) {
        Session s;
        s.fill(0, {note(11, 2)});
        s.set(kParamSeqSteps, 1);
        s.set(kParamPatternOctave, c.octave);
        mbtest::EventList ev;
        if (c.held >= 0) ev.noteOn(0, static_cast<int16_t>(c.held), 0.8);
        // Plays just past one step, so the one-step loop sounds twice; the second note-on, one
        // step in, is the one checked.
        s.play(kStep + 10, 512, &ev);
        const auto ons = s.noteOns();
        ASSERT_EQ(ons.size(), 2u);
        EXPECT_EQ(ons[1].key, c.key) << "octave " << c.octave << " held " << c.held;
    }
}

TEST(SeqKeys, AllNotesOffClearsTheKeysAndStopsTheNotes) {
    Session s;
    allC(s, 16);
    mbtest::EventList ev;
    ev.noteOn(100, 48, 0.8);
    // Controller 123 is the MIDI All Notes Off message, at 500 samples into the second step.
    ev.midi(kStep + 500, 0xB0, 123, 0);
    s.play(3 * kStep, 512, &ev);
    const std::vector<int> keys = keysOf(s.noteOns());
    // Key 48 at 100 comes after the step at 0, so that step is 36; the 6000 step is 48, and the
    // 12000 step is 36 again once the panic has cleared the key.
    EXPECT_EQ(keys, (std::vector<int>{36, 48, 36})) << "the locked sequencer resumes untransposed";
    ASSERT_EQ(s.notes.size(), 6u);
    EXPECT_FALSE(s.notes[3].on);
    EXPECT_EQ(s.notes[3].key, 48);
    // notes runs on 36, off 36, on 48, off 48 at the panic, then the 12000 step.
    EXPECT_EQ(s.notes[3].time, kStep + 500) << "the note sounding at the panic ends there";
    EXPECT_EQ(s.notes[4].time, 2 * kStep);
}

TEST(SeqKeys, ModeChangeEndsTheSequencerNotes) {
    Session s;
    allC(s, 16);
    s.play(1000);
    ASSERT_EQ(s.notes.size(), 1u);
    // Leaving Sequencer mode stops the playhead within the next block and disables the sequencer.
    s.set(kParamMode, kModeMidi);
    s.play(512);
    EXPECT_EQ(s.pattern().seqPlayhead(), -1);
    EXPECT_FALSE(s.pattern().seqEnabled());
    mbtest::EventList ev;
    ev.noteOn(0, 60, 0.8);
    s.play(512, 512, &ev);
    // The host key is heard through the synth, while the count of sent note-ons stays at the
    // single sequencer note from before.
    EXPECT_GT(mbtest::peak(s.inst->blockLeft()), 0.0f) << "MIDI mode plays the host's key";
    EXPECT_EQ(s.noteOns().size(), 1u) << "and sends nothing";
}

// ---- Live mode ----

struct LiveSession : Session {
    // Live mode with the host stopped, the setup every Live test starts from.
    LiveSession() {
        set(kParamMode, kModeLive);
        transport.playing = false;
    }
    // A tap: on at `at` and off 50 samples later, both inside one 512-sample block. params is
    // cleared first, so afterwards it holds only this press's output.
    void press(int key, int64_t at = 100) {
        mbtest::EventList ev;
        ev.noteOn(static_cast<uint32_t>(at), static_cast<int16_t>(key), 0.8);
        ev.noteOff(static_cast<uint32_t>(at + 50), static_cast<int16_t>(key));
        params.clear();
        play(512, 512, &ev);
    }
    // The 1-based host value of the pattern parameter, so target 9 selects as 10.0.
    double selected() const { return inst->paramValue(kParamPattern); }
};

TEST(SeqLive, LearningMapsTheNextKeyAndTheKeyThenSelects) {
    LiveSession s;
    EXPECT_TRUE(s.pattern().seqLive());
    s.pattern().seqSetLearnTarget(9);
    EXPECT_EQ(s.pattern().seqLearnTarget(), 9);
    s.press(60);
    EXPECT_EQ(s.pattern().seqLearnTarget(), -1) << "one key takes the target";
    EXPECT_EQ(s.pattern().seqMappedNote(9), 60);
    EXPECT_EQ(s.selected(), 1.0) << "learning does not select";
    EXPECT_TRUE(s.notes.empty()) << "a learning key neither plays nor starts the sequencer";

    // The mapped key now selects: one gesture stamped at the key's own sample, 200 frames into the
    // last block.
    s.press(60, 200);
    EXPECT_EQ(s.selected(), 10.0);
    ASSERT_EQ(s.params.size(), 3u);
    EXPECT_EQ(s.params[0].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ(s.params[1].type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_EQ(s.params[1].value, 10.0);
    EXPECT_EQ(s.params[2].type, CLAP_EVENT_PARAM_GESTURE_END);
    for (const ParamEvent& e : s.params) {
        EXPECT_EQ(e.id, kParamPattern);
        EXPECT_EQ(e.time, s.now - 512 + 200) << "at the key's sample";
    }
    EXPECT_TRUE(s.notes.empty()) << "a mapped key does not start a stopped sequencer";

    // A key whose pattern is already selected sends nothing, unlike seqStepPattern, which gestures
    // even when nothing changes.
    s.press(60);
    EXPECT_TRUE(s.params.empty()) << "the pattern is already selected";
    EXPECT_EQ(s.selected(), 10.0);
}

// Target -3 steps forward and -2 steps back: from 64, forward stays at 64, two backs give 62, and
// forward gives 63. The learning presses themselves leave the selection at 64.
TEST(SeqLive, NextAndPreviousTargetsStepTheSelection) {
    LiveSession s;
    s.set(kParamPattern, 64);
    s.pattern().seqSetLearnTarget(-3);
    s.press(62);
    s.pattern().seqSetLearnTarget(-2);
    s.press(61);
    EXPECT_EQ(s.pattern().seqMappedNote(-3), 62);
    EXPECT_EQ(s.pattern().seqMappedNote(-2), 61);
    s.press(62);
    EXPECT_EQ(s.selected(), 64.0) << "no wrap past the last pattern";
    EXPECT_TRUE(s.params.empty());
    s.press(61);
    s.press(61);
    EXPECT_EQ(s.selected(), 62.0);
    s.press(62);
    EXPECT_EQ(s.selected(), 63.0);
}

// In Live mode an unmapped key starts the stopped clock but does not transpose: steps at 0 and
// 6000 both sound as 36.
TEST(SeqLive, UnmappedKeyRunsThePatternUntransposed) {
    LiveSession s;
    allC(s, 16);
    mbtest::EventList ev;
    ev.noteOn(0, 50, 0.8);
    s.play(2 * kStep, 512, &ev);
    EXPECT_EQ(keysOf(s.noteOns()), (std::vector<int>{36, 36}));
}

// Raw note-ons learn and select like note events: 0x90 learns key 70 for target 3, 0x80 releases
// it, and 0x91 on another channel then selects pattern 4.
TEST(SeqLive, MidiNoteOnsLearnAndSelectToo) {
    LiveSession s;
    s.pattern().seqSetLearnTarget(3);
    mbtest::EventList ev;
    ev.midi(10, 0x90, 70, 100);
    ev.midi(20, 0x80, 70, 0);
    ev.midi(30, 0x91, 70, 90);
    s.play(512, 512, &ev);
    EXPECT_EQ(s.pattern().seqMappedNote(3), 70);
    EXPECT_EQ(s.selected(), 4.0);
}

// The map learned in Live mode survives the switch to Sequencer mode but is ignored there: key 70
// transposes C to 70, and the selection stays at 1.
TEST(SeqLive, SequencerModeIgnoresTheMap) {
    LiveSession s;
    s.pattern().seqSetLearnTarget(3);
    s.press(70);
    s.set(kParamMode, kModeSequencer);
    allC(s, 16);
    mbtest::EventList ev;
    ev.noteOn(0, 70, 0.8);
    s.play(kStep, 512, &ev);
    EXPECT_EQ(s.selected(), 1.0);
    EXPECT_EQ(keysOf(s.noteOns()), (std::vector<int>{70})) << "the key transposes instead";
}

} // namespace
} // namespace seqtest
