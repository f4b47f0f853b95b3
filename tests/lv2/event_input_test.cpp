// The event input read in one pass: MIDI channel messages become CLAP MIDI events, anything cut
// short or damaged is passed over, and the events of a run wait in frame order for the process
// call that covers them.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/midi/midi.h>

#include "lv2/atom_reader.h"
#include "lv2/event_queue.h"
#include "lv2/lv2_uris.h"
#include "lv2/port_echoes.h"
#include "lv2/test_urids.h"

namespace {

using lv2unit::Urids;

// An atom of the given type and bytes, in storage aligned as atoms are.
struct AtomBytes {
    // uint64 words give the 8-byte alignment atoms need; 2 + size / 8 words hold the 8-byte header
    // and the body rounded up, so a 3-byte body gets 16 bytes in all, and the vector zero-fills
    // any padding.
    std::vector<std::uint64_t> storage;
    AtomBytes(std::uint32_t type, const std::vector<std::uint8_t>& body)
        : storage(2 + body.size() / 8) {
        auto* atom = reinterpret_cast<LV2_Atom*>(storage.data());
        atom->size = static_cast<std::uint32_t>(body.size());
        atom->type = type;
        if (!body.empty()) std::memcpy(atom + 1, body.data(), body.size());
    }
    const LV2_Atom* atom() const { return reinterpret_cast<const LV2_Atom*>(storage.data()); }
};

// MIDI bytes and whether midiEventFrom should accept them.
struct MidiCase {
    std::vector<std::uint8_t> bytes;
    bool taken;
};

TEST(AtomReader, ChannelMessagesWhole) {
    Urids u;
    // A channel status with all its data bytes is accepted, with extra bytes after them allowed.
    // Short messages, a data byte in place of the status, a data byte with the top bit set, system
    // exclusive, a lone system byte and an empty body are refused.
    const MidiCase cases[] = {
        {{0x90, 45, 100}, true},
        {{0x83, 45, 0}, true},
        {{0xB0, 1, 127}, true},
        {{0xC5, 3}, true},
        {{0xE0, 0, 64}, true},
        {{0x90, 45, 100, 7}, true},
        {{0x90}, false},
        {{0x90, 45}, false},
        {{0xC5}, false},
        {{45, 100}, false},
        {{0x90, 0x80, 100}, false},
        {{0xF0, 1, 0xF7}, false},
        {{0xF8}, false},
        {{}, false},
    };
    for (const MidiCase& c : cases) {
        clap_event_midi_t ev{};
        const AtomBytes a(u.uris.midiEvent, c.bytes);
        ASSERT_EQ(mirzobaltek::midiEventFrom(a.atom(), u.uris, ev), c.taken)
            << "message of " << c.bytes.size() << " bytes starting "
            << int(c.bytes.empty() ? 0 : c.bytes[0]);
        if (!c.taken) continue;
        EXPECT_EQ(ev.header.type, CLAP_EVENT_MIDI);
        EXPECT_EQ(ev.header.size, sizeof(clap_event_midi_t));
        EXPECT_EQ(ev.data[0], c.bytes[0]);
        EXPECT_EQ(ev.data[1], c.bytes[1]);
        // Program change and channel pressure carry one data byte, so the third byte must come out
        // 0.
        const int kind = c.bytes[0] & 0xF0;
        const bool twoBytes = kind == 0xC0 || kind == 0xD0;
        EXPECT_EQ(ev.data[2], twoBytes ? 0 : c.bytes[2]);
    }
    // Valid bytes in an atom that is not a MIDI event are refused.
    clap_event_midi_t ev{};
    EXPECT_FALSE(mirzobaltek::midiEventFrom(AtomBytes(u.uris.atomChunk, {0x90, 45, 100}).atom(),
                                            u.uris, ev));
}

TEST(AtomReader, NumbersOfEveryNumericType) {
    Urids u;
    double v = 0;
    const float f = 2.5f;
    const double d = -7.25;
    const std::int32_t i = 12;
    const std::int64_t l = 1LL << 40;
    const auto bytesOf = [](const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        return std::vector<std::uint8_t>(b, b + n);
    };
    // Each numeric atom type is converted to double; 1 << 40 fits a double exactly.
    EXPECT_TRUE(
        mirzobaltek::atomNumber(AtomBytes(u.uris.atomFloat, bytesOf(&f, 4)).atom(), u.uris, v));
    EXPECT_EQ(v, 2.5);
    EXPECT_TRUE(
        mirzobaltek::atomNumber(AtomBytes(u.uris.atomDouble, bytesOf(&d, 8)).atom(), u.uris, v));
    EXPECT_EQ(v, -7.25);
    EXPECT_TRUE(
        mirzobaltek::atomNumber(AtomBytes(u.uris.atomInt, bytesOf(&i, 4)).atom(), u.uris, v));
    EXPECT_EQ(v, 12.0);
    EXPECT_TRUE(
        mirzobaltek::atomNumber(AtomBytes(u.uris.atomLong, bytesOf(&l, 8)).atom(), u.uris, v));
    EXPECT_EQ(v, static_cast<double>(l));
    // Too short for its type, or no number at all.
    EXPECT_FALSE(
        mirzobaltek::atomNumber(AtomBytes(u.uris.atomDouble, bytesOf(&f, 4)).atom(), u.uris, v));
    EXPECT_FALSE(
        mirzobaltek::atomNumber(AtomBytes(u.uris.atomChunk, bytesOf(&d, 8)).atom(), u.uris, v));
}

// A sequence written by hand: events of the given body sizes, the last one's size then
// overstated by `overstate` bytes.
std::vector<std::uint64_t> sequence(Urids& u, const std::vector<std::uint32_t>& sizes,
                                    std::uint32_t overstate) {
    // Word 0 is the sequence's atom header and word 1 its body (unit and pad). Each event adds a
    // frame word equal to the word count at that point, so frames rise, then a word with the size
    // in its low half and the type in its high half, the size-then-type layout of an atom header
    // on a little-endian host, then its body padded to whole words with a filler.
    std::vector<std::uint64_t> words(2);
    for (const std::uint32_t s : sizes) {
        words.push_back(static_cast<std::uint64_t>(words.size())); // frames
        words.push_back((static_cast<std::uint64_t>(u.uris.midiEvent) << 32) | s);
        words.resize(words.size() + (s + 7) / 8, 0x00643090ull);
    }
    auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(words.data());
    seq->atom.type = u.uris.atomSequence;
    // The atom size counts every byte after the header word.
    seq->atom.size = static_cast<std::uint32_t>((words.size() - 1) * 8);
    seq->body.unit = 0;
    seq->body.pad = 0;
    if (overstate > 0) {
        // The last event's size word.
        std::size_t at = 2;
        // Skips each earlier event's frame word, header word and body words; for sizes {3, 3, 3},
        // at = 2 + 3 + 3 = 8 and the size word is words[9].
        for (std::size_t k = 0; k + 1 < sizes.size(); ++k)
            at += 2 + (sizes[k] + 7) / 8;
        auto* body = reinterpret_cast<LV2_Atom*>(&words[at + 1]);
        body->size += overstate;
    }
    return words;
}

int countEvents(Urids& u, const std::vector<std::uint64_t>& words) {
    int n = 0;
    mirzobaltek::forEachEvent(reinterpret_cast<const LV2_Atom_Sequence*>(words.data()), u.uris,
                              [&n](std::int64_t, const LV2_Atom&) { ++n; });
    return n;
}

TEST(AtomReader, ASequenceIsReadUpToWhereItIsDamaged) {
    Urids u;
    // A 16-byte body reads as well as 3-byte ones. Overstating the last size by 1 << 30, or by 9
    // so that its 12-byte body needs 16 of the 8 bytes present, drops that event and keeps the two
    // before it.
    EXPECT_EQ(countEvents(u, sequence(u, {3, 3, 16, 3}, 0)), 4);
    EXPECT_EQ(countEvents(u, sequence(u, {3, 3, 3}, 1u << 30)), 2);
    EXPECT_EQ(countEvents(u, sequence(u, {3, 3, 3}, 9)), 2);
    EXPECT_EQ(countEvents(u, sequence(u, {}, 0)), 0);
    auto words = sequence(u, {3, 3}, 0);
    reinterpret_cast<LV2_Atom_Sequence*>(words.data())->atom.size = 4; // not even a body
    EXPECT_EQ(countEvents(u, words), 0);
    // 26 bytes hold the 8-byte sequence body, the 16-byte event header and 2 bytes of that event's
    // body, so no event is whole.
    reinterpret_cast<LV2_Atom_Sequence*>(words.data())->atom.size = 8 + 16 + 2; // half an event
    EXPECT_EQ(countEvents(u, words), 0);
}

TEST(EventQueue, EachCallGetsTheEventsBeforeItsEndTimedFromItsStart) {
    mirzobaltek::EventQueue q;
    clap_event_midi_t m{};
    m.header = {sizeof m, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0};
    ASSERT_TRUE(q.pushParam(0, 2, 0.25));
    ASSERT_TRUE(q.pushMidi(100, m));
    ASSERT_TRUE(q.pushMidi(300, m));
    // This call covers frames 0 to 200 and gets the parameter at 0 and the MIDI event at 100;
    // asking past the count returns null.
    const clap_input_events_t* first = q.batch(0, 200);
    ASSERT_EQ(first->size(first), 2u);
    EXPECT_EQ(first->get(first, 0)->type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_EQ(first->get(first, 1)->time, 100u);
    EXPECT_EQ(first->get(first, 2), nullptr);
    // consumeBatch drops the events just handed out, so they do not come again.
    q.consumeBatch();
    const clap_input_events_t* second = q.batch(200, 512);
    ASSERT_EQ(second->size(second), 1u);
    // The event at frame 300 is timed from this call's start of 200.
    EXPECT_EQ(second->get(second, 0)->time, 100u);
    q.consumeBatch();
    EXPECT_EQ(q.batch(512, 600)->size(second), 0u);
}

TEST(EventQueue, RoomIsMadeByWhatWasTakenAndAFullQueueRefuses) {
    mirzobaltek::EventQueue q;
    clap_event_midi_t m{};
    m.header = {sizeof m, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0};
    for (std::uint32_t i = 0; i < mirzobaltek::EventQueue::kCapacity; ++i)
        ASSERT_TRUE(q.pushMidi(i, m));
    EXPECT_FALSE(q.pushMidi(1000, m));
    // Frames 0 to 9 fall before 10, so this batch takes ten events and consuming it frees ten
    // places.
    q.batch(0, 10);
    q.consumeBatch();
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(q.pushMidi(1000, m));
    EXPECT_FALSE(q.pushMidi(1000, m));
    const clap_input_events_t* rest = q.batch(10, 2000);
    // The rest holds the kCapacity - 10 events left plus the ten new ones; the one at frame 10 is
    // timed 0 from the batch start.
    EXPECT_EQ(rest->size(rest), mirzobaltek::EventQueue::kCapacity);
    EXPECT_EQ(rest->get(rest, 0)->time, 0u);
}

TEST(PortEchoes, AValueComingBackTakesTheOlderOnesWithIt) {
    mirzobaltek::PortEchoes e;
    // Port 2 awaits 10 to 13 in the order they were added.
    for (const std::uint32_t v : {10u, 11u, 12u, 13u})
        e.add(2, v);
    EXPECT_TRUE(e.comeBack(2, 11));  // 10 was skipped by the host
    EXPECT_FALSE(e.comeBack(7, 12)); // another port
    EXPECT_TRUE(e.comeBack(2, 13));
    EXPECT_FALSE(e.comeBack(2, 12)); // older than what came back
    e.add(2, 20);
    EXPECT_FALSE(e.comeBack(2, 99)); // the host's own value ends the wait
    EXPECT_FALSE(e.comeBack(2, 20));
}

} // namespace
