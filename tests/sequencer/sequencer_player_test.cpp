// The sequencer as it plays, without a host: the clock from a transport record or a held key,
// steps and gate ends on their own samples whatever the block size, held keys, Live mode's map
// and the Note Out port's owed note-offs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "sequencer/sequencer_player.h"

namespace mirzobaltek {
namespace {

constexpr double kRate = 48000.0;
// 120 BPM is 0.5 s per beat, which is 24,000 samples at 48 kHz; a quarter of that is 6,000.
constexpr int64_t kStep = 6000; // a 16th at 120 BPM

// Counts the notes the voice holds, so the player can ask whether anything is still sounding.
struct FakeVoice final : PlayerVoice {
    std::vector<int> ons, offs; // keys, in order
    int releases = 0;
    int held = 0;
    void stepOn(int16_t key, bool, bool) override {
        ons.push_back(key);
        ++held;
    }
    void stepOff(int16_t key) override {
        offs.push_back(key);
        // The floor at zero keeps the count from going negative when a note-off arrives without a
        // matching note-on.
        held = std::max(0, held - 1);
    }
    void releaseAll() override {
        ++releases;
        held = 0;
    }
    bool holdsNotes() const override { return held > 0; }
};

struct PortNote {
    int64_t time;
    bool on;
    int key;
    double velocity;
    // The defaulted comparison checks velocity as an exact double, so expected values are computed
    // the same way, such as 80.0 / 127.0.
    bool operator==(const PortNote&) const = default;
};

struct Gesture {
    int64_t time;
    uint32_t id;
    double value;
};

struct FakeOutput final : PlayerOutput {
    // Added to each block-relative time, so recorded notes and gestures carry absolute sample
    // positions across blocks.
    int64_t offset = 0; // the block's first sample
    std::vector<PortNote> notes;
    std::vector<Gesture> gestures;
    void note(uint32_t time, bool on, int16_t key, double velocity) override {
        notes.push_back({offset + time, on, key, velocity});
    }
    void paramGesture(uint32_t time, uint32_t id, double value) override {
        gestures.push_back({offset + time, id, value});
    }
};

struct Key {
    uint32_t time; // within the block
    bool down;
    int key;
};

// Sets only the pitch and the slide. The tests show note(0) sounding key 36 and note(4) sounding
// key 40.
Step note(int pitch, bool slide = false) {
    Step s;
    s.note = pitch;
    s.slide = slide;
    return s;
}

// The process call's walk over one block, as the instance does it, with keys for events.
struct Rig {
    ParamStore params;
    SequenceData data;
    FakeVoice voice;
    SequencerPlayer player{params, data, voice};
    FakeOutput out;
    bool withOutput = true;
    // Tempo 120, with playing set; beats is overwritten from now at the start of every block.
    Transport transport{true, true, 120.0, true, true, 0.0};
    int64_t now = 0;

    explicit Rig(PlayMode mode) {
        player.setSampleRate(kRate);
        // The mode is set through the parameter, as a host would set it; the player reads it in
        // checkMode.
        params.apply(kParamMode, static_cast<double>(mode));
    }

    void set(uint32_t id, double value) { params.apply(id, value); }

    void fill(const std::vector<Step>& steps) {
        PatternSteps p{};
        for (int i = 0; i < kStepCount; ++i)
            p[i] = i < static_cast<int>(steps.size()) ? steps[i].pack() : kEmptyStep;
        data.setPattern(0, p);
    }

    // Owed note-offs are sent at sample 0 before anything else, so notes that fell due with no
    // queue lead the next one. blockStart runs once, after the keys at sample 0 have been applied.
    void block(uint32_t frames, const std::vector<Key>& keys = {}) {
        out.offset = now;
        // The beat position for this block. For example, now 6000 gives 6000 / 48000 * 120 / 60 =
        // 0.25 beats.
        transport.beats = static_cast<double>(now) / kRate * transport.tempo / 60.0;
        // withOutput false passes no output queue, so note-offs become owed.
        player.setOutput(withOutput ? &out : nullptr);
        player.setTime(0);
        player.sendOwedNoteOffs();
        player.checkMode();
        uint32_t pos = 0;
        size_t k = 0;
        bool first = true;
        for (;;) {
            player.setTime(pos);
            // Every key at or before pos is applied before the sub-block starts, so a key at
            // sample 100 acts on sample 100.
            for (; k < keys.size() && keys[k].time <= pos; ++k) {
                if (keys[k].down)
                    player.keyDown(keys[k].key, keys[k].time);
                else
                    player.keyUp(keys[k].key);
            }
            if (first) {
                player.blockStart(transport);
                first = false;
            }
            player.subBlockStart(pos);
            uint32_t end = frames;
            // The sub-block stops at the next key's time, so that key is applied on its own
            // sample.
            if (k < keys.size() && keys[k].time < frames) end = keys[k].time;
            // subBlock may end earlier than asked, and the loop then resumes from the end it
            // returns.
            if (player.running()) end = player.subBlock(pos, end, frames);
            if (player.running()) player.advance(end - pos);
            // The loop stops once the block is filled; otherwise it resumes at end.
            if (end >= frames) break;
            pos = end;
        }
        // Cleared after the block, so calls made between blocks, like panic in
        // OwedNoteOffsGoOutWithTheNextQueue, have no queue to write to.
        player.setOutput(nullptr);
        now += frames;
    }

    void play(int64_t frames, uint32_t blockSize) {
        while (frames > 0) {
            // The last block may be shorter. For example, 24,000 samples in blocks of 441 end with
            // a block of 186.
            const auto n = static_cast<uint32_t>(std::min<int64_t>(frames, blockSize));
            block(n);
            frames -= n;
        }
    }
};

TEST(SequencerPlayer, StepsAndGateEndsFallOnTheirOwnSamplesAtAnyBlockSize) {
    const double quiet = 80.0 / 127.0; // unaccented: below the default accent threshold of 100
    // The four steps start at samples 0, 6000, 12000 and 18000; the second step is empty.
    const std::vector<PortNote> expected = {
        {0, true, 36, quiet},
        {3000, false, 36, 0.0}, // gate 50 %
        {2 * kStep, true, 40, quiet},
        {3 * kStep, true, 43, quiet},
        {3 * kStep + 120, false, 40, 0.0}, // the slide overlaps the next step by 0.02
        {3 * kStep + 3000, false, 43, 0.0},
    };
    // Block sizes of 441 and 4096 do not divide 6,000, so steps and gate ends fall inside blocks.
    for (uint32_t blockSize : {1u, 64u, 441u, 512u, 4096u}) {
        SCOPED_TRACE(blockSize);
        Rig rig(PlayMode::Sequencer);
        rig.set(kParamSeqSteps, 4);
        // The slide on the third step keeps its note past the next onset; the fourth step's note
        // starts before it ends.
        rig.fill({note(0), Step{}, note(4, true), note(7)});
        rig.play(4 * kStep, blockSize);
        EXPECT_EQ(rig.out.notes, expected);
        EXPECT_EQ(rig.voice.ons, (std::vector<int>{36, 40, 43}));
        EXPECT_EQ(rig.voice.offs, (std::vector<int>{36, 40, 43}));
        EXPECT_EQ(rig.player.playhead(), 3);
        EXPECT_EQ(rig.player.playingPattern(), 0);
    }
}

TEST(SequencerPlayer, HeldKeysTransposeInSequencerModeOnly) {
    Rig rig(PlayMode::Sequencer);
    rig.player.checkMode();
    rig.player.keyDown(40, 0);
    rig.player.keyDown(45, 0);
    // The offset follows the latest held key from 36: 45 - 36 = 9. After releasing 45 it falls
    // back to 40 - 36 = 4.
    EXPECT_EQ(rig.player.transposeOffset(), 9);
    rig.player.keyUp(45);
    EXPECT_EQ(rig.player.transposeOffset(), 4);
    rig.player.keyUp(40);
    EXPECT_EQ(rig.player.transposeOffset(), 0);
    EXPECT_EQ(rig.player.heldCount(), 0);

    // Seventeen keys, 50 through 66. Only kMaxHeldKeys are held, so the last key, 66, is dropped
    // and 65 leads the transpose.
    for (int k = 50; k < 67; ++k)
        rig.player.keyDown(k, 0);
    EXPECT_EQ(rig.player.heldCount(), kMaxHeldKeys);
    EXPECT_EQ(rig.player.transposeOffset(), 65 - 36) << "the 17th key is not recorded";
    rig.player.keyUp(66);
    // Releasing 66, which was never held, changes nothing.
    EXPECT_EQ(rig.player.transposeOffset(), 65 - 36);
    rig.player.keyUp(52);
    EXPECT_EQ(rig.player.heldCount(), kMaxHeldKeys - 1);
    // panic clears every held key and the transpose along with them.
    rig.player.panic();
    EXPECT_EQ(rig.player.heldCount(), 0);
    EXPECT_EQ(rig.player.transposeOffset(), 0);

    rig.set(kParamMode, static_cast<double>(PlayMode::Live));
    rig.player.checkMode();
    rig.player.keyDown(60, 0);
    EXPECT_EQ(rig.player.heldCount(), 1) << "an unmapped key in Live mode is held";
    EXPECT_EQ(rig.player.transposeOffset(), 0) << "but Live mode never transposes";
    rig.set(kParamMode, static_cast<double>(PlayMode::Midi));
    rig.player.checkMode();
    EXPECT_EQ(rig.player.heldCount(), 0) << "a mode change forgets the held keys";
}

// With the host stopped, a key starts the pattern from its first step at the key's own sample,
// and its release stops the notes at the release's own sample.
TEST(SequencerPlayer, AKeyRunsTheClockFromItsSampleToItsRelease) {
    Rig rig(PlayMode::Sequencer);
    rig.transport.playing = false;
    // Nothing runs until a key is pressed, because the transport is stopped.
    rig.fill({note(0), note(2)});
    rig.block(512);
    EXPECT_FALSE(rig.player.running());
    rig.block(512, {{100, true, 36}});
    // Runs exactly one step, so the second step's note-on at 612 + 6000 falls inside this stretch.
    rig.play(kStep, 512);
    rig.block(512, {{300, false, 36}});
    EXPECT_FALSE(rig.player.running());
    // The release block starts at 512 + 512 + 6000 = 7024, so the key-up at 300 lands on sample
    // 7324.
    const std::vector<PortNote> expected = {{512 + 100, true, 36, 80.0 / 127.0},
                                            {512 + 100 + 3000, false, 36, 0.0},
                                            {512 + 100 + kStep, true, 38, 80.0 / 127.0},
                                            {512 + 512 + kStep + 300, false, 38, 0.0}};
    EXPECT_EQ(rig.out.notes, expected);
}

// Note-offs that fall due with no queue to go on are owed to the next queue there is.
TEST(SequencerPlayer, OwedNoteOffsGoOutWithTheNextQueue) {
    Rig rig(PlayMode::Sequencer);
    rig.fill({note(0)});
    rig.block(512);
    ASSERT_EQ(rig.out.notes.size(), 1u);
    // With no queue, panic's note-off for key 36 cannot go out and is owed instead.
    rig.player.setOutput(nullptr);
    rig.player.panic();
    EXPECT_EQ(rig.out.notes.size(), 1u);
    rig.block(512);
    ASSERT_EQ(rig.out.notes.size(), 2u);
    // The owed note-off goes out at the first sample of the next block, 512, before anything else
    // in that block.
    EXPECT_EQ(rig.out.notes[1], (PortNote{512, false, 36, 0.0}));
}

TEST(SequencerPlayer, LiveKeysLearnAndChoosePatterns) {
    Rig rig(PlayMode::Live);
    rig.block(512);
    // The learn target is the map byte the next pressed key will store.
    rig.player.setLearnTarget(9);
    rig.block(512, {{10, true, 60}});
    EXPECT_EQ(rig.data.mapByte(60), 9);
    // Learning lasts for one key only: the target resets to -1 after it is used.
    EXPECT_EQ(rig.player.learnTarget(), -1) << "one key takes the target";
    EXPECT_EQ(rig.player.heldCount(), 0) << "a learning key is not held";

    rig.block(512, {{20, true, 60}});
    // Key 60 now carries map byte 9, and choosing with it sets the pattern parameter to plain
    // value 10.
    EXPECT_EQ(rig.params.plain(kParamPattern), 10.0);
    ASSERT_EQ(rig.out.gestures.size(), 1u);
    // The gesture carries the key's absolute sample, 2 * 512 + 20 = 1044.
    EXPECT_EQ(rig.out.gestures[0].time, 2 * 512 + 20);
    EXPECT_EQ(rig.out.gestures[0].id, kParamPattern);
    EXPECT_EQ(rig.out.gestures[0].value, 10.0);
    rig.block(512, {{30, true, 60}});
    // The pattern is already selected, so no second gesture is sent.
    EXPECT_EQ(rig.out.gestures.size(), 1u) << "the pattern already selected: nothing sent";
}

} // namespace
} // namespace mirzobaltek
