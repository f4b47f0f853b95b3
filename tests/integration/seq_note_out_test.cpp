// The Note Out port as a receiving instrument or a recorded clip sees it: every note-on gets
// exactly one note-off, in order, whatever the host does in between; one key is never open
// twice; and what the port carries does not depend on the host's block size.

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "integration/seq_host_rig.h"

namespace seqtest {
namespace {

constexpr int64_t kStep = 6000;

// The first place where the port's notes do not pair up: an event out of time order, a note-on
// of a key already open, a note-off of a key that is not, or a key left open at the end. Empty
// when every note-on has exactly one note-off after it.
std::string pairingFault(const std::vector<NoteEvent>& notes) {
    std::array<int64_t, 128> openSince;
    openSince.fill(-1);
    int64_t last = 0;
    std::ostringstream fault;
    for (size_t i = 0; i < notes.size(); ++i) {
        const NoteEvent& e = notes[i];
        if (e.port != 0 || e.key < 0 || e.key > 127) {
            fault << "event " << i << ": port " << e.port << ", key " << e.key;
            return fault.str();
        }
        if (e.time < last) {
            fault << "event " << i << " at " << e.time << " comes after one at " << last;
            return fault.str();
        }
        last = e.time;
        int64_t& since = openSince[static_cast<size_t>(e.key)];
        if (e.on && since >= 0) {
            fault << "note-on of key " << e.key << " at " << e.time << " while the note from "
                  << since << " is open";
            return fault.str();
        }
        if (!e.on && since < 0) {
            fault << "note-off of key " << e.key << " at " << e.time << " with no note open";
            return fault.str();
        }
        since = e.on ? e.time : -1;
    }
    for (int key = 0; key < 128; ++key) {
        if (openSince[static_cast<size_t>(key)] >= 0) {
            fault << "key " << key << " left open since " << openSince[static_cast<size_t>(key)];
            return fault.str();
        }
    }
    return "";
}

size_t count(const std::vector<NoteEvent>& notes, bool on) {
    size_t n = 0;
    for (const NoteEvent& e : notes)
        n += e.on == on ? 1 : 0;
    return n;
}

// A pattern of few keys, so that repeats, ties and slides into the same pitch are common.
std::vector<mirzobaltek::Step> randomPattern(std::mt19937& rng) {
    std::vector<mirzobaltek::Step> steps;
    const int pitches[] = {0, 0, 0, 3, 7};
    for (int i = 0; i < 16; ++i) {
        if (rng() % 6 == 0) {
            steps.push_back(rest());
            continue;
        }
        steps.push_back(
            note(pitches[rng() % 5], static_cast<int>(rng() % 2), rng() % 3 == 0, rng() % 3 == 0));
    }
    return steps;
}

// The things a host does around a playing sequencer that end its notes outside the usual gate
// ends: stop, reset, mode changes and panics through params.flush (with and without an output
// queue) or in a block, pattern switches, deactivation, jumps; in blocks of random size.
TEST(SeqNoteOut, EveryNoteOnGetsOneNoteOffWhateverTheHostDoes) {
    const uint32_t blocks[] = {1, 7, 64, 100, 441, 512, 1000, 4096};
    const double gates[] = {0.05, 0.3, 0.5, 0.75, 0.98, 1.0};
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        std::mt19937 rng(seed);
        Session s;
        for (int p = 0; p < 3; ++p)
            s.fill(p, randomPattern(rng));
        s.set(kParamSeqSteps, 16);
        s.set(kParamGate, gates[rng() % 6]);
        std::vector<std::string> done;
        for (int action = 0; action < 40; ++action) {
            s.play(1 + rng() % 9000, blocks[rng() % 8]);
            const bool withQueue = rng() % 2 == 0;
            mbtest::EventList ev;
            switch (rng() % 9) {
            case 0:
                s.transport.playing = !s.transport.playing;
                done.push_back(s.transport.playing ? "start" : "stop");
                break;
            case 1:
                s.inst->clapPlugin()->reset(s.inst->clapPlugin());
                done.push_back("reset");
                break;
            case 2:
                ev.paramValue(0, kParamMode, kModeMidi);
                s.flush(ev, withQueue);
                s.play(1 + rng() % 2000, blocks[rng() % 8]);
                ev.clear();
                ev.paramValue(0, kParamMode, rng() % 2 ? kModeSequencer : kModeLive);
                s.flush(ev, rng() % 2 == 0);
                done.push_back("mode change");
                break;
            case 3:
                ev.midi(0, 0xB0, 123, 0);
                s.flush(ev, withQueue);
                done.push_back("all notes off by flush");
                break;
            case 4:
                ev.midi(static_cast<uint32_t>(rng() % 300), 0xB0, rng() % 2 ? 123 : 120, 0);
                s.play(300, 300, &ev);
                done.push_back("all notes off in a block");
                break;
            case 5:
                ev.paramValue(0, kParamPattern, 1.0 + rng() % 3);
                ev.paramValue(0, kParamPatternTrigger, rng() % 3);
                s.flush(ev, withQueue);
                done.push_back("pattern switch");
                break;
            case 6:
                s.inst->deactivate();
                s.inst->activate(48000.0, 1, 8192);
                done.push_back("deactivate and activate");
                break;
            case 7:
                s.transport.beats = static_cast<double>(rng() % 64) * 0.25 + 0.01 * (rng() % 10);
                done.push_back("jump");
                break;
            default:
                s.set(kParamGate, gates[rng() % 6]);
                done.push_back("gate");
                break;
            }
        }
        s.transport.playing = false;
        s.play(512);
        std::string path;
        for (const std::string& d : done)
            path += d + ", ";
        EXPECT_EQ(pairingFault(s.notes), "") << "seed " << seed << ": " << path;
        EXPECT_GT(count(s.notes, true), 5u) << "seed " << seed;
    }
}

struct OwedCase {
    const char* what;
    bool withQueue; // the flush has an output queue
    bool reset;     // a reset instead of a flush
    double mode;    // the mode the flush selects (Sequencer: a panic instead)
};

// A note-off that falls due outside process goes out on the flush's queue when it has one,
// else at the start of the next block; either way before anything else the port carries.
TEST(SeqNoteOut, NoteOffsDueOutsideProcessGoOutOnTheFlushOrWithTheNextBlock) {
    for (const OwedCase& c : {OwedCase{"mode change, queue", true, false, kModeMidi},
                              OwedCase{"mode change, no queue", false, false, kModeMidi},
                              OwedCase{"panic, queue", true, false, kModeSequencer},
                              OwedCase{"panic, no queue", false, false, kModeSequencer},
                              OwedCase{"reset", false, true, kModeSequencer}}) {
        for (double gate : {0.5, 1.0}) {
            SCOPED_TRACE(std::string(c.what) + ", gate " + std::to_string(gate));
            Session s;
            s.fill(0, {note(0), note(0), note(0), note(0)});
            s.set(kParamSeqSteps, 4);
            s.set(kParamGate, gate);
            s.play(1000);
            ASSERT_EQ(s.notes.size(), 1u);
            if (c.reset) {
                s.inst->clapPlugin()->reset(s.inst->clapPlugin());
            } else {
                mbtest::EventList ev;
                if (c.mode == kModeSequencer)
                    ev.midi(0, 0xB0, 123, 0);
                else
                    ev.paramValue(0, kParamMode, c.mode);
                s.flush(ev, c.withQueue);
            }
            ASSERT_EQ(s.notes.size(), c.withQueue ? 2u : 1u);
            s.play(512);
            ASSERT_GE(s.notes.size(), 2u);
            EXPECT_FALSE(s.notes[1].on);
            EXPECT_EQ(s.notes[1].key, 36);
            EXPECT_EQ(s.notes[1].time, 1000);
            s.transport.playing = false;
            s.play(kStep);
            EXPECT_EQ(pairingFault(s.notes), "");
        }
    }
}

struct OverlapCase {
    const char* what;
    std::vector<mirzobaltek::Step> steps;
};

// Repeated keys at full gate, ties (a slide into the same pitch) and slides: the engine hears the
// notes overlap and glides, but the port closes a key before it opens it again, and every step
// that plays a note still sends its note-on.
TEST(SeqNoteOut, OneKeyIsNeverOpenTwice) {
    const OverlapCase cases[] = {
        {"one key every step", {note(0), note(0), note(0), note(0)}},
        {"ties", {note(0, 0, false, true), note(0, 0, false, true), note(0), rest()}},
        {"tie, then a slide elsewhere",
         {note(0, 0, true, true), note(0), note(7, 0, false, true), note(7, 0, false, true),
          note(0, 0, false, true), rest(), note(0, 1), note(0, 1, true)}},
        {"slides into the same key over a rest", {note(0, 0, false, true), rest(), note(0)}},
    };
    for (const OverlapCase& c : cases) {
        for (double gate : {0.05, 0.5, 0.95, 1.0}) {
            for (double swing : {50.0, 75.0}) {
                SCOPED_TRACE(std::string(c.what) + ", gate " + std::to_string(gate) + ", swing " +
                             std::to_string(swing));
                Session s;
                s.fill(0, c.steps);
                s.set(kParamSeqSteps, static_cast<double>(c.steps.size()));
                s.set(kParamGate, gate);
                s.set(kParamSwing, swing);
                const int passes = 3;
                s.play(static_cast<uint32_t>(passes * c.steps.size() * kStep), 512);
                s.transport.playing = false;
                s.play(512);
                EXPECT_EQ(pairingFault(s.notes), "");
                size_t played = 0;
                for (const mirzobaltek::Step& step : c.steps)
                    played += step.note >= 0 ? passes : 0;
                EXPECT_EQ(count(s.notes, true), played);
            }
        }
    }
}

// With the host stopped, keys start and stop the pattern at their own samples, whatever the
// host's block size.
TEST(SeqNoteOut, HeldKeysPlayTheSameNotesAtEveryBlockSize) {
    mbtest::EventList ev;
    ev.noteOn(1000, 36, 0.8);
    ev.noteOff(23760, 36);
    ev.noteOn(30011, 40, 0.8);
    ev.noteOn(41003, 43, 0.8);
    ev.noteOff(47999, 43);
    ev.noteOff(61234, 40);
    ev.noteOn(70001, 38, 0.8);
    ev.noteOff(70333, 38);
    std::vector<NoteEvent> first;
    for (uint32_t block : {1u, 64u, 512u, 4096u}) {
        SCOPED_TRACE(block);
        Session s;
        std::vector<mirzobaltek::Step> steps;
        for (int i = 0; i < 16; ++i)
            steps.push_back(note(i % 12, 0, i % 3 == 0, i % 5 == 4));
        s.fill(0, steps);
        s.set(kParamSeqSteps, 16);
        s.set(kParamGate, 0.6);
        s.transport.playing = false;
        s.play(80000, block, &ev);
        EXPECT_EQ(pairingFault(s.notes), "");
        if (first.empty()) {
            first = s.notes;
            ASSERT_GT(first.size(), 10u);
            continue;
        }
        ASSERT_EQ(s.notes.size(), first.size());
        for (size_t i = 0; i < first.size(); ++i) {
            EXPECT_EQ(s.notes[i].time, first[i].time) << i;
            EXPECT_EQ(s.notes[i].on, first[i].on) << i;
            EXPECT_EQ(s.notes[i].key, first[i].key) << i;
            EXPECT_EQ(s.notes[i].velocity, first[i].velocity) << i;
        }
    }
}

} // namespace
} // namespace seqtest
