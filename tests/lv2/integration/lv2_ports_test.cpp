// The ports as hosts treat them: connected late, disconnected while running, a Note Out buffer
// with little room, no buffer at all. Whatever happens, every note-on on Note Out gets its
// note-off, in time order inside the run, and the audio stays finite.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

#include "host/test_host.h"
#include "lv2/host/lv2_host.h"
#include "lv2/port_layout.h"
#include "params/param_ids.h"

namespace {

using lv2test::NoteOut;

constexpr std::uint32_t kBlock = 1024;

// Checks one run's Note Out and carries the sounding notes over to the next.
class NoteOutChecker {
public:
    void run(const std::vector<NoteOut>& notes, std::uint32_t frames) {
        std::int64_t last = 0;
        for (const NoteOut& n : notes) {
            ASSERT_EQ(n.bytes.size(), 3u);
            EXPECT_GE(n.frame, last) << "events out of order";
            EXPECT_LT(n.frame, static_cast<std::int64_t>(frames));
            last = n.frame;
            const std::uint8_t kind = n.bytes[0] & 0xF0;
            const std::uint8_t key = n.bytes[1] & 0x7F;
            if (kind == 0x90 && n.bytes[2] > 0) {
                ++sounding_[key];
                ++ons_;
            } else {
                ASSERT_TRUE(kind == 0x80 || kind == 0x90);
                EXPECT_GT(sounding_[key], 0)
                    << "a note-off for key " << int(key) << " that never started";
                --sounding_[key];
            }
        }
    }
    int sounding() const {
        int n = 0;
        for (const int s : sounding_)
            n += s;
        return n;
    }
    int ons() const { return ons_; }

private:
    std::array<int, 128> sounding_{};
    int ons_ = 0;
};

// Back in MIDI mode the sequencer ends its last note: none may be left sounding.
void expectEveryNoteEnded(lv2test::Plugin& plugin, NoteOutChecker& checker) {
    plugin.control(mirzobaltek::kParamMode) = 0.0f;
    plugin.noteOutCapacity = 8192;
    for (int run = 0; run < 2; ++run) {
        plugin.in.clear();
        plugin.run(kBlock);
        checker.run(plugin.notes(), kBlock);
    }
    EXPECT_EQ(checker.sounding(), 0);
}

class Lv2Ports : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(plugin.ok()) << binary.error(); }
    lv2test::Binary binary;
    lv2test::Features features;
    lv2test::Plugin plugin{binary, features};
};

void playSequencer(lv2test::Plugin& plugin, bool first) {
    plugin.in.clear();
    if (first) {
        lv2test::EventInput::Position p;
        p.speed = 1.0;
        p.bpm = 140.0;
        p.beat = 0.0;
        plugin.in.position(0, p);
    }
}

TEST(Lv2Connections, AnInstanceWithNoPortsConnectedRuns) {
    lv2test::Binary binary;
    lv2test::Features features;
    lv2test::Plugin plugin(binary, features, 48000.0, false);
    ASSERT_TRUE(plugin.ok()) << binary.error();
    auto* desc = binary.plugin;
    for (int i = 0; i < 8; ++i)
        desc->run(plugin.handle(), 512);
    plugin.connectAll();
    plugin.in.midi(0, {0x90, 45, 100});
    plugin.run(512);
    EXPECT_GT(mbtest::peak(plugin.left), 0.0f);
}

TEST_F(Lv2Ports, EachPortDisconnectedWhileTheSequencerPlays) {
    plugin.control(mirzobaltek::kParamMode) = 1.0f;
    NoteOutChecker checker;
    bool first = true;
    for (std::uint32_t port = 0; port < mirzobaltek::kLv2PortCount; ++port) {
        plugin.disconnect(port);
        for (int i = 0; i < 3; ++i) {
            playSequencer(plugin, first);
            first = false;
            plugin.run(kBlock);
            checker.run(plugin.notes(), kBlock);
            for (std::uint32_t f = 0; f < kBlock; ++f)
                ASSERT_TRUE(std::isfinite(plugin.left[f]) && std::isfinite(plugin.right[f]));
        }
        plugin.connectAll();
    }
    EXPECT_GT(checker.ons(), 10);
    expectEveryNoteEnded(plugin, checker);
}

// Note Out with room for only a few messages per run, or none, and the port gone for a while.
TEST_F(Lv2Ports, NoteOutStaysWellFormedWhateverRoomItHas) {
    plugin.control(mirzobaltek::kParamMode) = 1.0f;
    plugin.control(mirzobaltek::kParamSeqRate) = 0.0f; // 1/32: many notes per run
    NoteOutChecker checker;
    std::mt19937 rng(3);
    const std::uint32_t rooms[] = {16, 40, 64, 8192};
    for (int run = 0; run < 400; ++run) {
        plugin.noteOutCapacity = rooms[rng() % 4];
        if (run == 100) plugin.disconnect(mirzobaltek::kLv2PortNotesOut);
        if (run == 150) plugin.connectAll();
        const std::uint32_t frames = 1 + rng() % 4096;
        playSequencer(plugin, run == 0);
        plugin.run(frames);
        if (run >= 100 && run < 150) continue; // nothing to read while disconnected
        checker.run(plugin.notes(), frames);
    }
    EXPECT_GT(checker.ons(), 50);
    expectEveryNoteEnded(plugin, checker);
}

// Without urid:map there is no log either (its message types are URIDs): the refusal goes to
// standard error.
TEST(Lv2Connections, WithoutUridMapThereIsNoInstance) {
    lv2test::Binary binary;
    lv2test::Features::Offer offer;
    offer.map = false;
    lv2test::Features features(offer);
    testing::internal::CaptureStderr();
    lv2test::Plugin plugin(binary, features);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(plugin.ok());
    EXPECT_NE(said.find("urid:map"), std::string::npos) << said;
}

TEST(Lv2Connections, WithoutOptionsOrLogTheInstanceStillPlays) {
    lv2test::Binary binary;
    lv2test::Features::Offer offer;
    offer.options = false;
    offer.log = false;
    offer.unmap = false;
    lv2test::Features features(offer);
    lv2test::Plugin plugin(binary, features);
    ASSERT_TRUE(plugin.ok());
    plugin.in.midi(3, {0x90, 45, 100});
    plugin.run(8192);
    EXPECT_GT(mbtest::peak(plugin.left), 0.01f);
}

// LV2 wants an activation to start from silence: a key held before a deactivation does not
// keep the sequencer running after the next activation, and nothing of the voice or the
// delay's echoes sounds.
TEST_F(Lv2Ports, AReactivatedInstanceStartsFromSilence) {
    plugin.control(mirzobaltek::kParamMode) = 1.0f; // Sequencer, no transport: a key runs it
    plugin.control(mirzobaltek::kParamDelayOn) = 1.0f;
    plugin.control(mirzobaltek::kParamDelayFeedback) = 90.0f;
    plugin.in.midi(0, {0x90, 48, 100});
    int notesBefore = 0;
    for (int i = 0; i < 40; ++i) {
        plugin.run(kBlock);
        notesBefore += static_cast<int>(plugin.notes().size());
        plugin.in.clear();
    }
    ASSERT_GT(notesBefore, 2) << "the held key did not run the pattern";
    ASSERT_GT(mbtest::peak(plugin.left, 0, kBlock), 0.01f);
    plugin.deactivate();
    plugin.activate();
    for (int i = 0; i < 40; ++i) {
        plugin.run(kBlock);
        EXPECT_EQ(mbtest::peak(plugin.left, 0, kBlock), 0.0f) << "block " << i;
        for (const auto& n : plugin.notes())
            EXPECT_NE(n.bytes[0] & 0xF0, 0x90) << "a note started in block " << i;
    }
}

} // namespace
