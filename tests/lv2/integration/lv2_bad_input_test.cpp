// What a host or a MIDI source may put on the event input that the instrument cannot use: it is
// ignored, nothing breaks, and the instrument plays on as if it had never come.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include <lv2/atom/atom.h>
#include <lv2/midi/midi.h>
#include <lv2/time/time.h>

#include "lv2/host/lv2_host.h"
#include "params/param_ids.h"

namespace {

using lv2test::EventInput;

constexpr std::uint32_t kBlock = 1024;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct BadInput {
    const char* name;
    std::function<void(EventInput&, lv2test::UridMap&)> write;
};

EventInput::Position onlyTempo(double bpm) {
    EventInput::Position p;
    p.bpm = bpm;
    return p;
}

const BadInput kMidiCases[] = {
    {"UnknownAtomType",
     [](EventInput& in, lv2test::UridMap& u) {
         in.atom(0, u.map("urn:mirzobaltek-test:unknown"), {1, 2, 3, 4, 5, 6, 7, 8, 9});
     }},
    {"ObjectOfAnotherType",
     [](EventInput& in, lv2test::UridMap& u) {
         in.object(5, u.map("urn:mirzobaltek-test:Thing"), u.map(LV2_TIME__beatsPerMinute), 90);
     }},
    {"NoteOnOfOneByte", [](EventInput& in, lv2test::UridMap&) { in.midi(0, {0x90}); }},
    {"NoteOnOfTwoBytes",
     [](EventInput& in, lv2test::UridMap&) {
         in.midi(0, {0x90, 45});
     }},
    {"RunningStatus",
     [](EventInput& in, lv2test::UridMap&) {
         in.midi(0, {45, 100});
     }},
    {"StatusWhereDataBelongs",
     [](EventInput& in, lv2test::UridMap&) {
         in.midi(0, {0x90, 0x91, 100});
     }},
    {"SysEx",
     [](EventInput& in, lv2test::UridMap&) {
         in.midi(0, {0xF0, 0x7E, 0x09, 0x01, 0xF7});
     }},
    {"EmptyMidi", [](EventInput& in, lv2test::UridMap&) { in.midi(0, {}); }},
    {"MidiTypedAsChunk",
     [](EventInput& in, lv2test::UridMap& u) {
         in.atom(0, u.map(LV2_ATOM__Chunk), {0x90, 45, 100});
     }},
};

// Two instances side by side: one gets the bad input, the other does not.
class Lv2BadInput : public ::testing::TestWithParam<BadInput> {
protected:
    void SetUp() override { ASSERT_TRUE(bad.ok() && clean.ok()) << binary.error(); }
    lv2test::Binary binary;
    lv2test::Features features;
    lv2test::Plugin bad{binary, features};
    lv2test::Plugin clean{binary, features};
};

class Lv2BadMidi : public Lv2BadInput {};

TEST_P(Lv2BadMidi, IsIgnoredAndTheNextNotePlaysAsUsual) {
    GetParam().write(bad.in, features.urids);
    bad.run(kBlock);
    clean.run(kBlock);
    for (std::uint32_t f = 0; f < kBlock; ++f)
        ASSERT_EQ(bad.left[f], 0.0f) << "it made a sound";
    for (lv2test::Plugin* p : {&bad, &clean}) {
        p->in.clear();
        p->in.midi(100, {0x90, 45, 100});
        p->run(kBlock);
    }
    for (std::uint32_t f = 0; f < kBlock; ++f)
        ASSERT_EQ(bad.left[f], clean.left[f]) << "frame " << f;
}

INSTANTIATE_TEST_SUITE_P(Events, Lv2BadMidi, ::testing::ValuesIn(kMidiCases),
                         [](const ::testing::TestParamInfo<BadInput>& i) { return i.param.name; });

// A position the instrument cannot use keeps the transport as it was: the sequencer's notes come
// out on the same frames as without it.
const BadInput kPositionCases[] = {
    {"NoFields", [](EventInput& in, lv2test::UridMap&) { in.position(300, {}); }},
    {"TempoOfABillion",
     [](EventInput& in, lv2test::UridMap&) { in.position(300, onlyTempo(1e9)); }},
    {"NegativeTempo", [](EventInput& in, lv2test::UridMap&) { in.position(300, onlyTempo(-120)); }},
    {"ZeroTempo", [](EventInput& in, lv2test::UridMap&) { in.position(300, onlyTempo(0)); }},
    {"NaNTempo", [](EventInput& in, lv2test::UridMap&) { in.position(300, onlyTempo(kNaN)); }},
    {"MeterOfNoBeats",
     [](EventInput& in, lv2test::UridMap&) {
         EventInput::Position p;
         p.beatUnit = 0;
         p.beatsPerBar = 0.0;
         in.position(300, p);
     }},
    {"BarWithoutBarBeat",
     [](EventInput& in, lv2test::UridMap&) {
         EventInput::Position p;
         p.bar = 7;
         in.position(300, p);
     }},
    {"InfiniteBeat",
     [](EventInput& in, lv2test::UridMap&) {
         EventInput::Position p;
         p.beat = std::numeric_limits<double>::infinity();
         in.position(300, p);
     }},
    {"PositionAsInt",
     [](EventInput& in, lv2test::UridMap& u) {
         in.atom(300, u.map(LV2_ATOM__Int), {0, 0, 0, 0});
     }},
};

class Lv2BadPosition : public Lv2BadInput {};

TEST_P(Lv2BadPosition, KeepsTheTransportAsItWas) {
    std::vector<std::int64_t> badOn, cleanOn;
    for (int run = 0; run < 40; ++run) {
        for (lv2test::Plugin* p : {&bad, &clean}) {
            p->control(mirzobaltek::kParamMode) = 1.0f;
            p->in.clear();
            if (run == 0) {
                EventInput::Position start;
                start.speed = 1.0;
                start.bpm = 120.0;
                start.beat = 0.0;
                start.beatUnit = 4;
                start.beatsPerBar = 4.0;
                p->in.position(0, start);
            }
        }
        if (run == 3) GetParam().write(bad.in, features.urids);
        bad.run(kBlock);
        clean.run(kBlock);
        for (std::uint32_t f = 0; f < kBlock; ++f)
            ASSERT_TRUE(std::isfinite(bad.left[f]));
        for (const auto& n : bad.notes())
            if ((n.bytes[0] & 0xF0) == 0x90) badOn.push_back(run * kBlock + n.frame);
        for (const auto& n : clean.notes())
            if ((n.bytes[0] & 0xF0) == 0x90) cleanOn.push_back(run * kBlock + n.frame);
    }
    EXPECT_FALSE(cleanOn.empty());
    EXPECT_EQ(badOn, cleanOn);
}

INSTANTIATE_TEST_SUITE_P(Transport, Lv2BadPosition, ::testing::ValuesIn(kPositionCases),
                         [](const ::testing::TestParamInfo<BadInput>& i) { return i.param.name; });

// Sequences whose own sizes or units are wrong.
class Lv2BadSequence : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(plugin.ok()) << binary.error(); }
    lv2test::Binary binary;
    lv2test::Features features;
    lv2test::Plugin plugin{binary, features};
};

TEST_F(Lv2BadSequence, AnEventLargerThanItsSequenceEndsTheWalkThere) {
    plugin.in.midi(0, {0x90, 45, 100});
    plugin.in.midi(10, {0x80, 45, 0});
    LV2_Atom_Sequence* seq = plugin.in.sequence();
    // The second event claims a body that runs far past the sequence.
    auto* second = reinterpret_cast<LV2_Atom_Event*>(reinterpret_cast<std::uint8_t*>(&seq->body) +
                                                     sizeof(LV2_Atom_Sequence_Body) + 24);
    second->body.size = 1u << 30;
    plugin.run(kBlock);
    // The note before the damage plays; nothing after it is read.
    EXPECT_GT(std::fabs(plugin.left[kBlock - 1]), 0.0f);
    // A sequence announcing more than its buffer holds is not read past its events either.
    seq->atom.size = 12;
    plugin.run(kBlock);
    plugin.in.clear();
    plugin.run(kBlock);
}

TEST_F(Lv2BadSequence, StampsOutsideTheRunOrBackwardsAreKeptInside) {
    plugin.in.midi(-50, {0x90, 45, 100});
    plugin.in.midi(5000, {0x80, 45, 0});
    plugin.in.midi(20, {0x90, 50, 100});
    plugin.run(kBlock);
    // The first note started at once; the note-off stamped after the run and the note stamped
    // before it both come at the run's last frame.
    EXPECT_NE(plugin.left[1], 0.0f);
    for (std::uint32_t f = 0; f < kBlock; ++f)
        ASSERT_TRUE(std::isfinite(plugin.left[f]));
}

// Ardour 7.3 leaves the unit field of its event buffers as it finds it in some cycles (a few
// times a second a number that is no URID): its events are frames all the same.
TEST_F(Lv2BadSequence, ASequenceWithAnUnknownUnitIsReadInFrames) {
    plugin.in.midi(100, {0x90, 45, 100});
    plugin.in.sequence()->body.unit = 22064;
    plugin.run(kBlock);
    EXPECT_EQ(plugin.left[99], 0.0f);
    EXPECT_NE(plugin.left[kBlock - 1], 0.0f);
}

TEST_F(Lv2BadSequence, ASequenceInBeatsIsNotRead) {
    plugin.in.midi(0, {0x90, 45, 100});
    plugin.in.sequence()->body.unit = features.urids.map(LV2_ATOM__beatTime);
    plugin.run(kBlock);
    for (std::uint32_t f = 0; f < kBlock; ++f)
        ASSERT_EQ(plugin.left[f], 0.0f);
}

} // namespace
