// Note Out: MIDI in time order, and every note-on that went out with its note-off, whatever room
// the host gives.

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include <lv2/atom/util.h>

#include "lv2/lv2_uris.h"
#include "lv2/note_output.h"
#include "lv2/test_urids.h"

namespace {

using lv2unit::Urids;

struct Port {
    std::vector<std::uint64_t> words = std::vector<std::uint64_t>(128);
    LV2_Atom_Sequence* prepare(std::uint32_t room) {
        auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(words.data());
        seq->atom.size = room;
        seq->atom.type = 0;
        return seq;
    }
    std::vector<std::vector<std::uint8_t>> messages() {
        std::vector<std::vector<std::uint8_t>> out;
        auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(words.data());
        LV2_ATOM_SEQUENCE_FOREACH(seq, ev) {
            const auto* b = reinterpret_cast<const std::uint8_t*>(ev + 1);
            out.emplace_back(b, b + ev->body.size);
        }
        return out;
    }
};

class NoteOutput : public ::testing::Test {
protected:
    Urids u;
    mirzobaltek::NoteOutput out;
    Port port;
};

TEST_F(NoteOutput, NoteOnsGoOutOnlyWithRoomForTheirNoteOffs) {
    constexpr std::uint32_t kHeader = 16;
    // Room for two messages: a note-on with its note-off, not a second note-on.
    out.begin(port.prepare(kHeader + 2 * mirzobaltek::NoteOutput::kEventBytes), u.uris);
    out.note(5, true, 0, 40, 1.0);
    out.note(6, true, 0, 41, 0.5);
    out.note(7, false, 0, 41, 0.0); // its note-on was dropped: so is it
    out.note(8, false, 0, 40, 0.0);
    const auto m = port.messages();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0], (std::vector<std::uint8_t>{0x90, 40, 127}));
    EXPECT_EQ(m[1], (std::vector<std::uint8_t>{0x80, 40, 0}));
}

TEST_F(NoteOutput, ANoteOffWithoutRoomIsOwedToTheNextRun) {
    out.begin(port.prepare(1024), u.uris);
    out.note(0, true, 3, 50, 0.8);
    out.begin(nullptr, u.uris); // the host gave no buffer this run
    out.note(10, false, 3, 50, 0.0);
    out.note(11, false, 3, 51, 0.0); // never went out: nothing owed
    out.begin(port.prepare(1024), u.uris);
    const auto m = port.messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0][0] & 0xF0, 0x80);
    EXPECT_EQ(m[0][1], 50);
}

TEST_F(NoteOutput, EventsStayInTimeOrder) {
    out.begin(port.prepare(1024), u.uris);
    out.note(100, true, 0, 40, 1.0);
    out.note(50, false, 0, 40, 0.0); // stamped earlier than the last
    auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(port.words.data());
    std::vector<std::int64_t> frames;
    LV2_ATOM_SEQUENCE_FOREACH(seq, ev) {
        frames.push_back(ev->time.frames);
    }
    EXPECT_EQ(frames, (std::vector<std::int64_t>{100, 100}));
}

} // namespace
