// The LV2 binary plays exactly what the CLAP module plays: the same notes in any block sizes,
// control port changes at the block start, and the sequencer locked to the host's time:Position,
// a jump or a loop landing on the sample the position arrives at.

#include <gtest/gtest.h>

#include <cmath>

#include "lv2/integration/twin_rig.h"
#include "params/param_ids.h"

namespace {

using lv2test::MidiAt;
using lv2test::PositionAt;
using lv2test::TwinRig;

constexpr std::uint32_t kStep = 6000; // a 16th at 120 BPM and 48 kHz
constexpr float kTolerance = 1e-6f;

// A bass line from the host: accents, slides (overlapping notes), the mod wheel, a panic.
std::vector<MidiAt> hostLine() {
    const std::uint8_t keys[] = {33, 45, 36, 33, 40, 45, 31, 43};
    std::vector<MidiAt> line;
    int sounding = -1;
    for (std::uint32_t step = 0; step < 24; ++step) {
        const std::uint32_t at = step * kStep + (step % 3) * 7; // off the block grid
        const std::uint8_t key = keys[step % 8];
        const bool slid = step % 4 == 3;
        if (sounding >= 0 && !slid)
            line.push_back({at, {0x80, static_cast<std::uint8_t>(sounding), 0}});
        line.push_back({at, {0x90, key, static_cast<std::uint8_t>(step % 3 == 0 ? 127 : 80)}});
        if (sounding >= 0 && slid)
            line.push_back({at + 1, {0x80, static_cast<std::uint8_t>(sounding), 0}});
        sounding = key;
        if (step == 10) line.push_back({at + 100, {0xB0, 1, 127}});
    }
    line.push_back({24 * kStep, {0xB0, 123, 0}});
    return line;
}

std::vector<std::uint32_t> noteOnFrames(const std::vector<lv2test::NoteOut>& notes) {
    std::vector<std::uint32_t> frames;
    for (const auto& n : notes)
        if (n.bytes.size() == 3 && (n.bytes[0] & 0xF0) == 0x90 && n.bytes[2] > 0)
            frames.push_back(static_cast<std::uint32_t>(n.frame));
    return frames;
}

std::vector<std::uint32_t> noteOnFrames(const std::vector<TwinRig::ClapNote>& notes) {
    std::vector<std::uint32_t> frames;
    for (const auto& n : notes)
        if (n.on) frames.push_back(n.frame);
    return frames;
}

TEST(Lv2Render, HostNotesInBlocksOfOneTo4096FramesSoundAsTheClapModule) {
    TwinRig rig;
    ASSERT_TRUE(rig.lv2.ok()) << rig.binary.error();
    const auto blocks = lv2test::mixedBlocks(26 * kStep, 4096, 7);
    rig.render(blocks, hostLine());
    EXPECT_GT(mbtest::peak(rig.lv2Left), 0.01f);
    EXPECT_LE(rig.largestDifference(), kTolerance);
}

TEST(Lv2Render, ANoteStartsOnTheFrameItArrivesAt) {
    for (const std::uint32_t frame : {0u, 1u, 37u, 511u}) {
        TwinRig rig;
        ASSERT_TRUE(rig.lv2.ok());
        rig.render({512, 512}, {{frame, {0x90, 45, 100}}});
        std::size_t first = 0;
        while (first < rig.lv2Left.size() && rig.lv2Left[first] == 0.0f)
            ++first;
        EXPECT_GE(first, frame);
        EXPECT_LE(first, frame + 2) << "a note at frame " << frame;
        EXPECT_LE(rig.largestDifference(), kTolerance);
    }
}

TEST(Lv2Render, RunsLongerThanTheHostsLargestBlockAreCutIntoCalls) {
    lv2test::Features::Offer offer;
    offer.maxBlock = 256;
    TwinRig rig(offer);
    ASSERT_TRUE(rig.lv2.ok());
    // The LV2 side cuts each 1000-frame run into calls of 256; the CLAP side plays 256 blocks.
    lv2test::TwinRig reference;
    std::vector<std::uint32_t> calls;
    for (int run = 0; run < 12; ++run)
        calls.insert(calls.end(), {256, 256, 256, 232});
    std::vector<float> lv2;
    for (int run = 0; run < 12; ++run) {
        rig.lv2.in.clear();
        if (run == 0) rig.lv2.in.midi(300, {0x90, 40, 110});
        if (run == 5) rig.lv2.in.midi(999, {0x80, 40, 0});
        rig.lv2.run(1000);
        lv2.insert(lv2.end(), rig.lv2.left.begin(), rig.lv2.left.begin() + 1000);
    }
    reference.render(calls, {{300, {0x90, 40, 110}}, {5999, {0x80, 40, 0}}});
    ASSERT_EQ(lv2.size(), reference.clapLeft.size());
    float d = 0.0f;
    for (std::size_t i = 0; i < lv2.size(); ++i)
        d = std::max(d, std::fabs(lv2[i] - reference.clapLeft[i]));
    EXPECT_LE(d, kTolerance);
    EXPECT_GT(mbtest::peak(lv2), 0.01f);
}

TEST(Lv2Render, ControlPortChangesApplyAtTheBlockStart) {
    TwinRig rig;
    ASSERT_TRUE(rig.lv2.ok());
    rig.render({700}, {{10, {0x90, 45, 127}}});
    rig.setPort(mirzobaltek::kParamCutoff, 1800.0f);
    rig.setPort(mirzobaltek::kParamResonance, 80.0f);
    rig.setPort(mirzobaltek::kParamDistType, 4.0f);
    rig.render({333, 1024}, {});
    rig.setPort(mirzobaltek::kParamTuning, -120.0f);
    rig.setPort(mirzobaltek::kParamDelayOn, 1.0f);
    rig.render({2048, 4096}, {});
    EXPECT_LE(rig.largestDifference(), kTolerance);
    // The change is heard: the same render without it differs.
    TwinRig plain;
    plain.render({700, 333, 1024, 2048, 4096}, {{10, {0x90, 45, 127}}});
    float d = 0.0f;
    for (std::size_t i = 0; i < plain.lv2Left.size(); ++i)
        d = std::max(d, std::fabs(plain.lv2Left[i] - rig.lv2Left[i]));
    EXPECT_GT(d, 0.01f);
}

struct SequencerCase {
    const char* name;
    std::vector<PositionAt> positions;
    std::uint32_t frames;
};

class Lv2Sequencer : public ::testing::TestWithParam<SequencerCase> {};

TEST_P(Lv2Sequencer, StepsLandWhereTheTransportPutsThem) {
    const SequencerCase& c = GetParam();
    TwinRig rig;
    ASSERT_TRUE(rig.lv2.ok());
    rig.setPort(mirzobaltek::kParamMode, 1.0f); // Sequencer
    const auto blocks = lv2test::mixedBlocks(c.frames, 4096, 11);
    rig.render(blocks, {}, c.positions);
    EXPECT_LE(rig.largestDifference(), kTolerance);
    const auto lv2On = noteOnFrames(rig.lv2Notes);
    EXPECT_FALSE(lv2On.empty());
    EXPECT_EQ(lv2On, noteOnFrames(rig.clapNotes));
}

// The default pattern plays a 16th at every step; positions are quarter notes at 120 BPM.
INSTANTIATE_TEST_SUITE_P(
    Transport, Lv2Sequencer,
    ::testing::Values(
        SequencerCase{"Playing", {{0, 0.0}}, 16 * kStep},
        // A jump back inside a block: step 0 starts on that very frame.
        SequencerCase{"JumpInsideABlock", {{0, 0.0}, {3 * kStep + 1234, 0.0}}, 12 * kStep},
        // A one-beat loop three times over, the loop point off the block grid.
        SequencerCase{
            "Loop", {{0, 2.0}, {4 * kStep, 2.0}, {8 * kStep, 2.0}, {12 * kStep, 2.0}}, 16 * kStep},
        SequencerCase{"StopAndStart",
                      {{0, 0.0}, {5 * kStep + 17, 1.25, 120.0, false}, {9 * kStep, 1.25}},
                      16 * kStep},
        SequencerCase{"TempoChange", {{0, 0.0}, {4 * kStep, 1.0, 90.0}}, 16 * kStep}),
    [](const ::testing::TestParamInfo<SequencerCase>& i) { return i.param.name; });

TEST(Lv2Render, AJumpPlaysStepZeroOnTheJumpsFrame) {
    TwinRig rig;
    ASSERT_TRUE(rig.lv2.ok());
    rig.setPort(mirzobaltek::kParamMode, 1.0f);
    const std::uint32_t jump = 2 * 4096 + 1234;
    std::vector<std::uint32_t> blocks(8, 4096);
    rig.render(blocks, {}, {{0, 0.5}, {jump, 0.0}});
    const auto on = noteOnFrames(rig.lv2Notes);
    EXPECT_NE(std::find(on.begin(), on.end(), jump), on.end());
}

} // namespace
