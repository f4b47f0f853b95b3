// The process loop driven through the module: lifecycle cycles, sample-accurate events, bad
// outputs, shots, MIDI, and the sleep report.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "dsp/ramp.h"
#include "host/test_host.h"
#include "params/param_ids.h"

namespace {

using mirzobaltek::kParamCutoff, mirzobaltek::kParamDelayDiv, mirzobaltek::kParamDelayFeedback,
    mirzobaltek::kParamDelayMix, mirzobaltek::kParamDelayOn, mirzobaltek::kParamDelaySync,
    mirzobaltek::kParamMode, mirzobaltek::kParamOverdrive, mirzobaltek::kParamVolume;

// Each test builds its own Rig, so no state carries between tests. module and host are declared
// before inst, so they are built before the instance that is given them and destroyed after it. A
// failed creation or activation is reported with EXPECT and does not stop the constructor.
struct Rig {
    mbtest::Module module;
    mbtest::Host host;
    std::unique_ptr<mbtest::Instance> inst;

    explicit Rig(double rate = 48000.0, uint32_t maxFrames = 4096) {
        inst = std::make_unique<mbtest::Instance>(module, host);
        EXPECT_TRUE(inst->created());
        EXPECT_TRUE(inst->activate(rate, 1, maxFrames));
    }
    plugincore::GuiDelegate& gui() { return *inst->guiDelegate(); }
    const clap_plugin_params_t& params() { return *inst->params(); }
    const clap_plugin_t* plugin() { return inst->clapPlugin(); }
};

// Scans from index from for the first sample whose magnitude is strictly above threshold. It
// returns x.size() when none is found, so an all-silent buffer makes the bound check in
// expectEchoAt fail.
size_t firstAbove(const std::vector<float>& x, float threshold, size_t from = 0) {
    for (size_t i = from; i < x.size(); ++i)
        if (std::fabs(x[i]) > threshold) return i;
    return x.size();
}

// A new instance from the same module and host in each of three cycles must give identical output.
// Every cycle goes through activate and deactivate at two rates before the 48 kHz render, so a
// leftover from an earlier activation would show up as a mismatch with cycle 0.
TEST(SpineProcess, RepeatedLifecycleCyclesProduceTheSameSound) {
    mbtest::Module module;
    mbtest::Host host;
    std::vector<float> first;
    for (int cycle = 0; cycle < 3; ++cycle) {
        mbtest::Instance inst(module, host);
        ASSERT_TRUE(inst.created());
        for (double rate : {44100.0, 48000.0}) {
            ASSERT_TRUE(inst.activate(rate, 1, 1024));
            // A zero-frame block also has to report sleep on a silent instance.
            EXPECT_EQ(inst.process(0), CLAP_PROCESS_SLEEP);
            EXPECT_EQ(inst.process(512), CLAP_PROCESS_SLEEP) << "a fresh instance is silent";
            inst.deactivate();
        }
        ASSERT_TRUE(inst.activate(48000.0, 1, 1024));
        // Reset comes after activation, before any note, so the render starts from a freshly reset
        // voice.
        inst.clapPlugin()->reset(inst.clapPlugin());
        mbtest::EventList ev;
        ev.noteOn(10, 45, 0.7);
        EXPECT_EQ(inst.render(4096, 333, &ev), CLAP_PROCESS_CONTINUE);
        EXPECT_GT(mbtest::peak(inst.left()), 0.01f);
        if (cycle == 0)
            first = inst.left();
        else
            EXPECT_EQ(inst.left(), first) << "cycle " << cycle;
    }
}

TEST(SpineProcess, NoteStartsOnItsSample) {
    Rig rig;
    mbtest::EventList ev;
    ev.noteOn(700, 48, 0.8);
    rig.inst->process(1024, &ev);
    const auto& left = rig.inst->blockLeft();
    // The peak over the range 0 to 700 covers samples 0 through 699, so the note must not leak
    // even one sample early.
    EXPECT_EQ(mbtest::peak(left, 0, 700), 0.0f);
    EXPECT_GT(mbtest::peak(left, 700, 1024), 0.0f);
    // Left and right must be equal sample for sample.
    EXPECT_EQ(rig.inst->blockLeft(), rig.inst->blockRight());
}

// Both changes take effect from sample 300 on: the one block renders exactly what it would
// without them up to sample 299, and differs from 300, where the volume sets off on its ramp to
// silence and the cutoff with it.
TEST(SpineProcess, EventsOfTheSameSampleAreBothAppliedBeforeIt) {
    // Each call builds a fresh Rig, so the three renders start from the same state and differ only
    // in the events at sample 300.
    const auto renderWith = [](bool cutoff, bool volume) {
        Rig rig;
        mbtest::EventList ev;
        ev.noteOn(0, 45, 0.8);
        if (cutoff) ev.paramMod(300, kParamCutoff, 0.2);
        if (volume) ev.paramValue(300, kParamVolume, -60.0);
        rig.inst->process(1024, &ev);
        return rig.inst->blockLeft();
    };
    const std::vector<float> neither = renderWith(false, false);
    const std::vector<float> volumeOnly = renderWith(false, true);
    const std::vector<float> both = renderWith(true, true);
    // ASSERT stops at the first differing sample, and its index is printed.
    for (size_t i = 0; i < 300; ++i)
        ASSERT_EQ(both[i], neither[i]) << i;
    EXPECT_NE(both[300], neither[300]);
    // The volume-only render gives the reference, so a difference at 300 comes from the cutoff
    // change being applied in the same sample.
    EXPECT_NE(both[300], volumeOnly[300]) << "the cutoff moves from sample 300 too";
    EXPECT_GT(std::fabs(both[300]), 0.0f);
    // The fade lasts rampSamples at 48 kHz from sample 300. Before that the output may still
    // sound, and from that index on it must be exactly zero.
    const size_t silent = 300 + mirzobaltek::rampSamples(mirzobaltek::kRampSeconds, 48000.0f);
    EXPECT_GT(mbtest::peak(both, 300, silent), 0.0f);
    EXPECT_EQ(mbtest::peak(both, silent, 1024), 0.0f);
}

// A level control is silent exactly where its text says "-inf dB", and sounds wherever it
// shows a number, down to the last hundredth of a dB.
TEST(SpineProcess, LevelFloorIsSilenceExactlyWhereItReadsMinusInfinity) {
    const double edge = -59.945; // the double nearest it shows as -59.95
    for (clap_id id : {kParamVolume, kParamOverdrive}) {
        // The list brackets the edge with its neighbouring doubles one step below and above it.
        // The rule checked is that silence matches the text "-inf dB" for each value, whichever
        // side of the floor the text falls on.
        for (double db : {-60.0, -59.95, std::nextafter(edge, -60.0), edge,
                          std::nextafter(edge, 0.0), -59.94, -59.9, -59.8}) {
            Rig rig;
            char text[64] = {};
            // The text is taken from the same instance that then renders, so the check compares
            // the plugin's own display with its own sound.
            ASSERT_TRUE(rig.params().value_to_text(rig.plugin(), id, db, text, sizeof(text)));
            SCOPED_TRACE(std::to_string(id) + ": " + std::to_string(db) + " reads " + text);
            mbtest::EventList ev;
            ev.paramValue(0, id, db);
            ev.noteOn(0, 45, 0.8);
            rig.inst->render(9600, 480, &ev);
            const float p = mbtest::peak(rig.inst->left());
            if (std::string(text) == "-inf dB") {
                EXPECT_EQ(p, 0.0f);
            } else {
                EXPECT_GT(p, 0.0f);
                // Values that still show a number sit near -60 dB, so any sound they make must
                // stay under 0.01.
                EXPECT_LT(p, 0.01f);
            }
        }
    }
}

TEST(SpineProcess, BadOutputsFailAndChangeNothing) {
    // Each case breaks the output in one way: too few channels, missing buffers, or no output at
    // all.
    struct Case {
        const char* what;
        uint32_t channels;
        bool nullBuffers;
        bool noOutputs;
    };
    for (const Case& c :
         {Case{"single channel", 1, false, false}, Case{"null buffers", 2, true, false},
          Case{"no output", 2, false, true}}) {
        Rig rig;
        mbtest::OutputEvents out;
        // A GUI edit and a shot are queued before the bad blocks, so the test can check that
        // failed calls neither use them up nor lose them.
        rig.gui().guiSetParam(kParamCutoff, 0.25);
        rig.gui().guiVersionClicked();
        mbtest::EventList ev;
        ev.noteOn(0, 45, 0.9);
        rig.inst->channelCount = c.channels;
        rig.inst->nullBuffers = c.nullBuffers;
        rig.inst->noOutputs = c.noOutputs;
        // Three refused calls in a row: none of them may apply the note, fire the shot or report
        // the edit.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(rig.inst->process(256, &ev, &out), CLAP_PROCESS_ERROR) << c.what;
        EXPECT_EQ(rig.gui().guiEventCounter(), 0u) << c.what << ": no note, no shot";

        rig.inst->channelCount = 2;
        rig.inst->nullBuffers = false;
        rig.inst->noOutputs = false;
        // The first valid block carries no input events. The pending work must be delivered once,
        // however many calls failed before it.
        rig.inst->process(256, nullptr, &out);
        // The shot was still waiting, and the edit reached the host exactly once.
        EXPECT_EQ(rig.gui().guiEventCounter(), 1u) << c.what;
        EXPECT_EQ(out.countOfType(CLAP_EVENT_PARAM_VALUE), 1u) << c.what;
    }
}

// A block of zero frames still delivers GUI edits and shots, but it renders nothing and ignores
// its input events.
TEST(SpineProcess, ZeroFrameBlockReportsEditsFiresShotsAndSkipsEvents) {
    Rig rig;
    mbtest::EventList note;
    note.noteOn(0, 45, 0.9);
    // Sound is rendered first so the meters hold a non-zero reading that the empty block must
    // leave unchanged.
    rig.inst->process(512, &note);
    float meterL = 0.0f, meterR = 0.0f;
    rig.gui().guiOutputPeaks(meterL, meterR);
    ASSERT_GT(meterL, 0.0f);

    rig.gui().guiSetParam(kParamCutoff, 0.3);
    rig.gui().guiVersionClicked();
    mbtest::EventList off;
    off.noteOff(0, 45);
    mbtest::OutputEvents out;
    rig.inst->process(0, &off, &out);
    EXPECT_EQ(out.countOfType(CLAP_EVENT_PARAM_VALUE), 1u);
    // The counter is 2 because the note-on from the first block counts as well as the shot.
    EXPECT_EQ(rig.gui().guiEventCounter(), 2u) << "the note and the shot";
    float afterL = 0.0f, afterR = 0.0f;
    rig.gui().guiOutputPeaks(afterL, afterR);
    EXPECT_EQ(afterL, meterL);
    EXPECT_EQ(afterR, meterR);
    EXPECT_EQ(rig.gui().guiVoiceCount(), 1u) << "the note-off of the empty block was not applied";
}

// Every click asks the host for a process call, but the next block plays at most four shots. The
// fifth is dropped, not held over to the following block.
TEST(SpineProcess, FiveShotsPlayFour) {
    Rig rig;
    for (int i = 0; i < 5; ++i)
        rig.gui().guiVersionClicked();
    EXPECT_EQ(rig.host.requestProcessCount, 5);
    rig.inst->process(256);
    EXPECT_EQ(rig.gui().guiEventCounter(), 4u);
    EXPECT_GT(mbtest::peak(rig.inst->blockLeft()), 0.0f);
    rig.inst->process(256);
    EXPECT_EQ(rig.gui().guiEventCounter(), 4u) << "the fifth request was dropped";
}

TEST(SpineProcess, MidiNoteEndsCloseTheGate) {
    // Each case is a different MIDI form of ending note 60: note-on with velocity 0, a plain
    // note-off, and a note-off on channel 3.
    struct Case {
        const char* what;
        uint8_t status;
        uint8_t velocity;
    };
    for (const Case& c : {Case{"note-on velocity 0", 0x90, 0}, Case{"note-off", 0x80, 64},
                          Case{"note-off channel 3", 0x83, 0}}) {
        Rig rig;
        mbtest::EventList ev;
        ev.midi(0, 0x90, 60, 100);
        ev.midi(500, c.status, 60, c.velocity);
        rig.inst->process(1024, &ev);
        EXPECT_EQ(rig.gui().guiVoiceCount(), 0u) << c.what;
        // The counter stays at 1 because only the note-on counts, not the note end.
        EXPECT_EQ(rig.gui().guiEventCounter(), 1u) << c.what;
    }
    // Control case: without an end event the voice is still held, so the zero counts above come
    // from the note ends.
    Rig held;
    mbtest::EventList on;
    on.midi(0, 0x90, 60, 100);
    held.inst->process(1024, &on);
    EXPECT_EQ(held.gui().guiVoiceCount(), 1u);
}

TEST(SpineProcess, AllNotesOffAndAllSoundOffSilence) {
    // The reference render, without a controller, shows the held note is still loud after sample
    // 9600. The quiet tail in the loop below therefore comes from the controller.
    Rig reference;
    mbtest::EventList held;
    held.noteOn(0, 45, 0.9);
    reference.inst->render(12000, 512, &held);
    const float stillSounding = mbtest::peak(reference.inst->left(), 9600);
    ASSERT_GT(stillSounding, 0.05f);
    for (uint8_t controller : {uint8_t{120}, uint8_t{123}}) {
        Rig rig;
        mbtest::EventList ev = held;
        // Status 0xB0 is a control change on MIDI channel 1. Controllers 120 and 123 are each sent
        // at sample 600 with value 0.
        ev.midi(600, 0xB0, controller, 0);
        rig.inst->render(12000, 512, &ev);
        EXPECT_EQ(rig.gui().guiVoiceCount(), 0u) << int(controller);
        EXPECT_GT(mbtest::peak(rig.inst->left(), 0, 600), 0.05f);
        // The bound is 1e-3 rather than zero, so the note may still die away after the controller.
        // It only has to be near silent by sample 9600.
        EXPECT_LT(mbtest::peak(rig.inst->left(), 9600), 1e-3f) << int(controller);
    }
}

TEST(SpineProcess, IgnoredEvents) {
    struct Case {
        const char* what;
        uint16_t space;
        uint16_t type;
        uint32_t size;
    };
    // Each case has a header the instance must skip: a space id other than 0, an unknown type 200,
    // a NOTE_END sent by the host, and a note whose size field of 24 is smaller than a full
    // clap_event_note_t.
    for (const Case& c :
         {Case{"foreign space", 7, CLAP_EVENT_NOTE_ON, sizeof(clap_event_note_t)},
          Case{"unknown type", 0, 200, sizeof(clap_event_note_t)},
          Case{"note-end from the host", 0, CLAP_EVENT_NOTE_END, sizeof(clap_event_note_t)},
          Case{"truncated note", 0, CLAP_EVENT_NOTE_ON, 24}}) {
        Rig rig;
        clap_event_note_t note{};
        // The fields follow the clap_event_header_t order: size, time, space_id, type, flags.
        note.header = {c.size, 0, c.space, c.type, 0};
        note.note_id = -1;
        note.key = 45;
        note.velocity = 1.0;
        mbtest::EventList ev;
        ev.add(note.header);
        EXPECT_EQ(rig.inst->process(512, &ev), CLAP_PROCESS_SLEEP) << c.what;
        EXPECT_EQ(mbtest::peak(rig.inst->blockLeft()), 0.0f) << c.what;
    }
}

// Sleep depends on the sound, not on the note state. The block holding a note-on and note-off
// continues, and only after two seconds of release does the instance sleep again.
TEST(SpineProcess, SleepsOnlyWhenSilent) {
    Rig rig;
    EXPECT_EQ(rig.inst->process(512), CLAP_PROCESS_SLEEP);
    mbtest::EventList ev;
    ev.noteOn(0, 45, 0.5);
    ev.noteOff(100, 45);
    EXPECT_EQ(rig.inst->process(512, &ev), CLAP_PROCESS_CONTINUE);
    rig.inst->render(48000 * 2, 512);
    EXPECT_EQ(rig.inst->process(512), CLAP_PROCESS_SLEEP) << "the release has died away";
}

// The test relies on mix 1.0 leaving no dry signal, so the first sample above 1e-3 is the echo.
// Feedback 0 keeps later repeats out. The echo must land within 64 samples after echoAt.
void expectEchoAt(double division, const mbtest::Transport* transport, size_t echoAt) {
    Rig rig;
    ASSERT_EQ(rig.inst->paramValue(kParamMode), 0.0) << "MIDI mode";
    mbtest::EventList ev;
    ev.paramValue(0, kParamDelayOn, 1);
    ev.paramValue(0, kParamDelaySync, 1);
    ev.paramValue(0, kParamDelayDiv, division);
    ev.paramValue(0, kParamDelayFeedback, 0);
    ev.paramValue(0, kParamDelayMix, 1.0);
    ev.noteOn(0, 45, 0.9);
    ev.noteOff(480, 45);
    // A local copy is kept because render takes a non-const transport pointer.
    mbtest::Transport playing;
    if (transport) playing = *transport;
    // echoAt plus 12000 frames leaves room past the expected echo for it to appear.
    rig.inst->render(static_cast<uint32_t>(echoAt + 12000), 500, &ev, nullptr,
                     transport ? &playing : nullptr);
    const size_t echo = firstAbove(rig.inst->left(), 1e-3f);
    EXPECT_GE(echo, echoAt);
    EXPECT_LE(echo, echoAt + 64);
}

TEST(SpineProcess, SyncedDelayFollowsHostTempoInMidiMode) {
    struct Case {
        bool transport;
        double tempo;
        size_t echoAt; // a quarter note
    };
    // At 48 kHz, 60 BPM makes a quarter note 48000 samples and 120 BPM makes it 24000. Without a
    // transport, and at a tempo of 0.5, the echo is expected at 24000, the same as 120 BPM.
    for (const Case& c : {Case{true, 60.0, 48000}, Case{true, 120.0, 24000},
                          Case{false, 60.0, 24000}, Case{true, 0.5, 24000}}) {
        SCOPED_TRACE(c.tempo);
        mbtest::Transport transport;
        transport.tempo = c.tempo;
        expectEchoAt(7, c.transport ? &transport : nullptr, c.echoAt);
    }
}

TEST(SpineProcess, EachDelayDivisionSetsTheEchoTime) {
    // At 120 BPM a beat is 24000 samples.
    const size_t echoAt[] = {3000, 4000, 6000, 8000, 12000, 18000, 16000, 24000, 48000};
    // A default Transport is used, which the echo table assumes runs at 120 BPM.
    mbtest::Transport transport;
    for (int division = 0; division < 9; ++division) {
        SCOPED_TRACE(division);
        expectEchoAt(division, &transport, echoAt[division]);
    }
}

} // namespace
