// The host's transport as time:Position objects tell it, carried forward between them and handed
// to the instance as a CLAP transport in quarter notes.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <lv2/atom/forge.h>
#include <lv2/time/time.h>

#include "lv2/host_position.h"
#include "lv2/lv2_uris.h"
#include "lv2/test_urids.h"

namespace {

// At 48000 frames a second, the 24000 frames advanced below are half a second.
constexpr double kRate = 48000.0;

using lv2unit::Urids;

// Every value is held as a double; asLong forges it as an atom Long, truncated toward zero, and
// otherwise as a Float.
struct Field {
    const char* key;
    double value;
    bool asLong = false;
};

// A time:Position object with the given fields, as floats or longs.
class PositionAtom {
public:
    // 256 words of uint64_t give 2048 bytes with 8-byte alignment for the atom; the forge takes
    // its size in bytes, hence the factor of 8.
    PositionAtom(Urids& u, const std::vector<Field>& fields, const char* otype = LV2_TIME__Position)
        : buffer_(256) {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init(&forge, &u.map);
        lv2_atom_forge_set_buffer(&forge, reinterpret_cast<std::uint8_t*>(buffer_.data()),
                                  buffer_.size() * 8);
        LV2_Atom_Forge_Frame frame;
        // Object id 0 makes a blank object; otype lets a test forge an object that is not a
        // time:Position.
        lv2_atom_forge_object(&forge, &frame, 0, u.id(otype));
        for (const Field& f : fields) {
            lv2_atom_forge_key(&forge, u.id(f.key));
            if (f.asLong)
                lv2_atom_forge_long(&forge, static_cast<std::int64_t>(f.value));
            else
                lv2_atom_forge_float(&forge, static_cast<float>(f.value));
        }
        lv2_atom_forge_pop(&forge, &frame);
    }
    const LV2_Atom_Object* object() const {
        return reinterpret_cast<const LV2_Atom_Object*>(buffer_.data());
    }

private:
    std::vector<std::uint64_t> buffer_;
};

// song_pos_beats is fixed point: the stored value is CLAP_BEATTIME_FACTOR times the position in
// quarter notes.
double beatsOf(const clap_event_transport_t& t) {
    return static_cast<double>(t.song_pos_beats) / static_cast<double>(CLAP_BEATTIME_FACTOR);
}

// An object of another type is refused and leaves the position unknown; an empty time:Position is
// accepted and makes it known, but with no tempo, no beat timeline and no playing flag.
TEST(HostPosition, UnknownUntilTheFirstPosition) {
    Urids u;
    mirzobaltek::HostPosition p;
    EXPECT_FALSE(p.known());
    EXPECT_FALSE(p.apply(PositionAtom(u, {{LV2_TIME__speed, 1}}, "urn:other").object(), u.uris));
    EXPECT_FALSE(p.known());
    EXPECT_TRUE(p.apply(PositionAtom(u, {}).object(), u.uris));
    EXPECT_TRUE(p.known());
    const clap_event_transport_t t = p.clapTransport(kRate);
    EXPECT_EQ(t.flags & (CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE |
                         CLAP_TRANSPORT_IS_PLAYING),
              0u);
}

// With a beat unit of 8, 180 eighths a minute is 90 quarters a minute, and bar 2, beat 3 of a
// 6-beat bar is 15 eighths, which is 7.5 quarter notes.
TEST(HostPosition, BarsAndBeatsInTheMetersUnitBecomeQuarterNotes) {
    Urids u;
    mirzobaltek::HostPosition p;
    // 6/8 at 180 eighths a minute: bar 2, beat 3 of the bar.
    p.apply(PositionAtom(u, {{LV2_TIME__speed, 1},
                             {LV2_TIME__beatUnit, 8, true},
                             {LV2_TIME__beatsPerBar, 6},
                             {LV2_TIME__beatsPerMinute, 180},
                             {LV2_TIME__bar, 2, true},
                             {LV2_TIME__barBeat, 3}})
                .object(),
            u.uris);
    const clap_event_transport_t t = p.clapTransport(kRate);
    EXPECT_DOUBLE_EQ(t.tempo, 90.0);
    EXPECT_DOUBLE_EQ(beatsOf(t), (2 * 6 + 3) * 0.5);
    EXPECT_EQ(t.bar_number, 2);
    EXPECT_EQ(t.tsig_num, 6);
    EXPECT_EQ(t.tsig_denom, 8);
    EXPECT_NE(t.flags & CLAP_TRANSPORT_IS_PLAYING, 0u);
    EXPECT_NE(t.flags & CLAP_TRANSPORT_HAS_BEATS_TIMELINE, 0u);
}

// Beat 10 is kept as it is rather than being worked out from bar 7 and bar beat 1.
TEST(HostPosition, AnAbsoluteBeatWinsOverBarAndBarBeat) {
    Urids u;
    mirzobaltek::HostPosition p;
    p.apply(
        PositionAtom(u, {{LV2_TIME__beat, 10}, {LV2_TIME__bar, 7, true}, {LV2_TIME__barBeat, 1}})
            .object(),
        u.uris);
    EXPECT_DOUBLE_EQ(p.beats(), 10.0);
}

// At 120 beats a minute, half a second is one beat, so beat 4 becomes 5; the seconds count from
// frame 1000, giving 25000 frames.
TEST(HostPosition, MovesOnWhilePlayingAndStandsStillWhenStopped) {
    Urids u;
    mirzobaltek::HostPosition p;
    p.apply(PositionAtom(u, {{LV2_TIME__speed, 1},
                             {LV2_TIME__beatsPerMinute, 120},
                             {LV2_TIME__beat, 4},
                             {LV2_TIME__frame, 1000, true}})
                .object(),
            u.uris);
    p.advance(24000, kRate); // half a second: one beat at 120
    EXPECT_DOUBLE_EQ(p.beats(), 5.0);
    const clap_event_transport_t t = p.clapTransport(kRate);
    EXPECT_NEAR(static_cast<double>(t.song_pos_seconds) / CLAP_SECTIME_FACTOR, 25000.0 / kRate,
                1e-9);
    // Speed 0 stops the transport, so a further second of frames leaves the beat at 5.
    p.apply(PositionAtom(u, {{LV2_TIME__speed, 0}}).object(), u.uris);
    p.advance(48000, kRate);
    EXPECT_DOUBLE_EQ(p.beats(), 5.0);
    EXPECT_FALSE(p.playing());
}

// name becomes the suffix of each instantiated test's name.
struct Absurd {
    const char* name;
    Field field;
};

class HostPositionAbsurd : public ::testing::TestWithParam<Absurd> {};

// The first object sets a playing 4/4 transport at 120 beats a minute; the second carries only the
// one bad field, and tempo, beats, flags and meter must all come out as before.
TEST_P(HostPositionAbsurd, AFieldOutOfReasonIsIgnoredAlone) {
    Urids u;
    mirzobaltek::HostPosition p;
    p.apply(PositionAtom(u, {{LV2_TIME__speed, 1},
                             {LV2_TIME__beatsPerMinute, 120},
                             {LV2_TIME__beatUnit, 4, true},
                             {LV2_TIME__beatsPerBar, 4},
                             {LV2_TIME__beat, 8}})
                .object(),
            u.uris);
    const clap_event_transport_t before = p.clapTransport(kRate);
    p.apply(PositionAtom(u, {GetParam().field}).object(), u.uris);
    const clap_event_transport_t after = p.clapTransport(kRate);
    EXPECT_EQ(after.tempo, before.tempo);
    EXPECT_EQ(after.song_pos_beats, before.song_pos_beats);
    EXPECT_EQ(after.flags, before.flags);
    EXPECT_EQ(after.tsig_num, before.tsig_num);
    EXPECT_EQ(after.tsig_denom, before.tsig_denom);
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Each case has a single bad field: a tempo of zero, 1e7 or NaN, an infinite or huge beat, a beat
// unit of zero, a negative beats per bar, a NaN speed, or a bar given without a bar beat.
INSTANTIATE_TEST_SUITE_P(Fields, HostPositionAbsurd,
                         ::testing::Values(Absurd{"TempoZero", {LV2_TIME__beatsPerMinute, 0}},
                                           Absurd{"TempoHuge", {LV2_TIME__beatsPerMinute, 1e7}},
                                           Absurd{"TempoNaN", {LV2_TIME__beatsPerMinute, kNaN}},
                                           Absurd{"BeatInfinite", {LV2_TIME__beat, kInf}},
                                           Absurd{"BeatHuge", {LV2_TIME__beat, 1e12}},
                                           Absurd{"BeatUnitZero", {LV2_TIME__beatUnit, 0, true}},
                                           Absurd{"BeatsPerBarNegative",
                                                  {LV2_TIME__beatsPerBar, -3}},
                                           Absurd{"SpeedNaN", {LV2_TIME__speed, kNaN}},
                                           Absurd{"BarAlone", {LV2_TIME__bar, 3, true}}),
                         [](const ::testing::TestParamInfo<Absurd>& i) { return i.param.name; });

} // namespace
