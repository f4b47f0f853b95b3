// Host loops and jumps through the module. The test host's transport loops the way hosts that
// loop at period boundaries do: the block that crosses the loop end is handed over with the
// position it starts at, and the jump shows only at the next block's start. With the loop range
// in the transport the sequencer wraps at the loop end itself; without it, it learns of the
// jump one block late. Either way every pass must open with the loop-start step and play the
// same notes as the same stretch played straight, and Note Out must stay paired.

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "integration/seq_host_rig.h"

namespace seqtest {
namespace {

constexpr int64_t kStep = 6000;      // samples per 1/16 step at 120 BPM and 48 kHz
constexpr int64_t kBeat = 4 * kStep; // samples per beat
constexpr int kPasses = 4;

struct LoopCase {
    double start; // beats
    double end;
};

int64_t beatsToSamples(double beats) {
    return std::llround(beats * static_cast<double>(kBeat));
}

std::string describe(const NoteEvent& e) {
    return std::string(e.on ? "on " : "off ") + std::to_string(e.key) + " at " +
           std::to_string(e.time);
}

// Every note-on finds its key closed and every note-off finds it open, in time order, and
// nothing is left open once the host has stopped.
void expectPaired(const std::vector<NoteEvent>& notes, const std::string& what) {
    std::map<int, bool> open;
    int64_t last = 0;
    for (const NoteEvent& e : notes) {
        EXPECT_GE(e.time, last) << what << ": " << describe(e) << " out of order";
        last = e.time;
        EXPECT_NE(open[e.key], e.on) << what << ": " << describe(e) << " unpaired";
        open[e.key] = e.on;
    }
    for (const auto& [key, isOpen] : open)
        EXPECT_FALSE(isOpen) << what << ": key " << key << " never ended";
}

std::vector<NoteEvent> onsWithin(const std::vector<NoteEvent>& ons, int64_t begin, int64_t end) {
    std::vector<NoteEvent> r;
    for (const NoteEvent& e : ons)
        if (e.time >= begin && e.time < end) r.push_back({e.time - begin, e.on, e.key, e.velocity});
    return r;
}

// The default pattern from the loop start to the loop end, played once with no loop.
std::vector<NoteEvent> straightPass(const LoopCase& loop, uint32_t block) {
    Session s;
    s.transport.beats = loop.start;
    s.play(static_cast<uint32_t>(beatsToSamples(loop.end - loop.start)), block);
    return s.noteOns();
}

struct LoopRun {
    std::vector<NoteEvent> notes;
    int64_t pass = 0; // samples per pass
};

LoopRun loopedPasses(const LoopCase& loop, uint32_t block, bool reportRange) {
    Session s;
    s.transport.beats = loop.start;
    s.transport.looping = true;
    s.transport.reportLoop = reportRange;
    s.transport.loopStart = loop.start;
    s.transport.loopEnd = loop.end;
    LoopRun r;
    r.pass = beatsToSamples(loop.end - loop.start);
    s.play(static_cast<uint32_t>(kPasses * r.pass), block);
    s.transport.playing = false; // the host stops: whatever sounds ends
    s.play(block, block);
    r.notes = s.notes;
    return r;
}

class SeqHostLoop
    : public ::testing::TestWithParam<std::tuple<LoopCase, uint32_t /*block*/, bool /*range*/>> {};

TEST_P(SeqHostLoop, EveryPassOpensWithTheLoopStartStep) {
    const auto [loop, block, range] = GetParam();
    const std::string what = "loop " + std::to_string(loop.start) + ".." +
                             std::to_string(loop.end) + " block " + std::to_string(block) +
                             (range ? " with range" : " without range");
    const std::vector<NoteEvent> straight = straightPass(loop, block);
    ASSERT_GE(straight.size(), 3u);
    ASSERT_EQ(straight[0].time, 0) << "the loop starts on a note";

    const LoopRun run = loopedPasses(loop, block, range);
    expectPaired(run.notes, what);
    std::vector<NoteEvent> ons;
    for (const NoteEvent& e : run.notes)
        if (e.on) ons.push_back(e);

    for (int k = 0; k < kPasses; ++k) {
        const int64_t loopPoint = k * run.pass;
        const std::string passWhat = what + " pass " + std::to_string(k);
        // Without the range the position wraps in the host's next block.
        const int64_t heard = range || k == 0 ? loopPoint : (loopPoint + block - 1) / block * block;
        ASSERT_LT(heard - loopPoint, static_cast<int64_t>(block)) << passWhat;
        const std::vector<NoteEvent> pass = onsWithin(ons, heard, (k + 1) * run.pass);
        ASSERT_FALSE(pass.empty()) << passWhat;
        EXPECT_EQ(pass[0].time, 0) << passWhat << ": the loop-start step sounds at once";
        EXPECT_EQ(pass[0].key, straight[0].key) << passWhat;
        EXPECT_EQ(pass[0].velocity, straight[0].velocity) << passWhat;

        // The rest of the pass is the straight pass, note for note, on the same samples.
        const int64_t late = heard - loopPoint;
        std::vector<NoteEvent> rest(pass.begin() + 1, pass.end());
        std::vector<NoteEvent> want;
        for (size_t i = 1; i < straight.size(); ++i)
            if (straight[i].time >= late) want.push_back(straight[i]);
        ASSERT_EQ(rest.size(), want.size()) << passWhat << ": a note missing or extra";
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(rest[i].time + late, want[i].time) << passWhat << " note " << i + 1;
            EXPECT_EQ(rest[i].key, want[i].key) << passWhat << " note " << i + 1;
            EXPECT_EQ(rest[i].velocity, want[i].velocity) << passWhat << " note " << i + 1;
        }

        // Before a late report the host had the plug-in play on past the loop end: at most
        // the one step that falls on the loop end was started there, and it ends by the report.
        if (heard == loopPoint) continue;
        const std::vector<NoteEvent> early = onsWithin(ons, loopPoint, heard);
        ASSERT_LE(early.size(), 1u) << passWhat;
        for (const NoteEvent& e : early) {
            EXPECT_EQ(e.time, 0) << passWhat;
            bool endsByReport = false;
            for (const NoteEvent& n : run.notes)
                endsByReport |= !n.on && n.key == e.key && n.time > loopPoint && n.time <= heard;
            EXPECT_TRUE(endsByReport) << passWhat << ": the note begun past the loop end";
        }
    }
}

std::string loopName(const ::testing::TestParamInfo<SeqHostLoop::ParamType>& info) {
    const auto [loop, block, range] = info.param;
    const auto quarters = [](double beats) { return std::to_string(std::lround(beats * 4.0)); };
    return "Quarters" + quarters(loop.start) + "To" + quarters(loop.end) + "Block" +
           std::to_string(block) + (range ? "WithRange" : "WithoutRange");
}

INSTANTIATE_TEST_SUITE_P(LoopsAndBlocks, SeqHostLoop,
                         ::testing::Combine(::testing::Values(LoopCase{0.0, 3.0},
                                                              LoopCase{0.0, 2.5},
                                                              LoopCase{1.25, 3.25}),
                                            ::testing::Values(64u, 441u, 512u, 1024u, 4096u),
                                            ::testing::Bool()),
                         loopName);

struct JumpCase {
    const char* what;
    double from; // beats, where the host jumps from
    double to;   // beats, where it lands at a block start
    int landing; // the step under the new position
};

class SeqHostJump : public ::testing::TestWithParam<JumpCase> {};

// A jump with no loop range to go by ends the sounding note at the block that reports it and
// plays the step under the new position at once; the sounding note is never taken for the step
// at the new position.
TEST_P(SeqHostJump, TheStepUnderTheNewPositionPlaysAtOnce) {
    const JumpCase c = GetParam();
    Session s;
    std::vector<mirzobaltek::Step> steps;
    for (int i = 0; i < 16; ++i)
        steps.push_back(note(i % 12, i / 12, false, i % 2 == 0));
    s.fill(0, steps);
    s.set(kParamSeqSteps, 16);
    s.transport.beats = c.from - 0.5;
    s.play(static_cast<uint32_t>(2 * kStep), 500);
    const std::vector<NoteEvent> before = s.noteOns();
    ASSERT_FALSE(before.empty());
    const int sounding = before.back().key;

    const size_t mark = s.notes.size();
    s.transport.beats = c.to;
    const int64_t at = s.now;
    s.play(static_cast<uint32_t>(2 * kStep), 500);
    s.transport.playing = false;
    s.play(500, 500);
    expectPaired(s.notes, c.what);
    const std::vector<NoteEvent> after(s.notes.begin() + static_cast<std::ptrdiff_t>(mark),
                                       s.notes.end());
    ASSERT_GE(after.size(), 3u) << c.what;
    EXPECT_FALSE(after[0].on) << c.what;
    EXPECT_EQ(after[0].key, sounding) << c.what;
    EXPECT_EQ(after[0].time, at) << c.what << ": the old note ends at the jump";
    EXPECT_TRUE(after[1].on) << c.what;
    EXPECT_EQ(after[1].key, 36 + c.landing) << c.what;
    EXPECT_EQ(after[1].time, at) << c.what << ": the step under the position starts at once";
    std::vector<NoteEvent> ons;
    for (const NoteEvent& e : after)
        if (e.on) ons.push_back(e);
    ASSERT_GE(ons.size(), 2u) << c.what;
    EXPECT_EQ(ons[1].key, 36 + (c.landing + 1) % 16) << c.what;
    const double nextStep = std::floor(c.to * 4.0) + 1.0;
    EXPECT_EQ(ons[1].time, at + std::llround((nextStep - c.to * 4.0) * kStep)) << c.what;
}

std::string jumpName(const ::testing::TestParamInfo<JumpCase>& param) {
    std::string name;
    for (const char* c = param.param.what; *c; ++c)
        if (std::isalpha(static_cast<unsigned char>(*c))) name += *c;
    return name;
}

INSTANTIATE_TEST_SUITE_P(Jumps, SeqHostJump,
                         ::testing::Values(JumpCase{"back, into a slid step", 2.125, 0.125, 0},
                                           JumpCase{"back, far into a step", 3.1, 1.2, 4},
                                           JumpCase{"forward", 0.6, 2.8, 11},
                                           JumpCase{"forward, far", 1.1, 40.05, 0}),
                         jumpName);

} // namespace
} // namespace seqtest
