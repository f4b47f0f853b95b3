// Every audio-thread path of the plug-in keeps the audio thread's rules: no allocation, lock,
// wait, file operation, thread start, exception or first-time static initialisation (see
// rt_guard.h). The calls a host makes on its audio thread (process, params.flush while not
// processing, start_processing, stop_processing, reset) run marked as the audio thread, with the
// editor's edits in between them unmarked, as the editor's thread would make them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>
#include <time.h>
#include <vector>

#include "gui/core/sequencer/pattern_access.h"
#include "host/test_host.h"
#include "params/param_ids.h"
#include "plugin/alloc/rt_guard.h"

namespace {

using mirzobaltek::kParamChainLength, mirzobaltek::kParamChainMode, mirzobaltek::kParamChainRepeat,
    mirzobaltek::kParamCutoff, mirzobaltek::kParamDelayDiv, mirzobaltek::kParamDelayFeedback,
    mirzobaltek::kParamDelayMix, mirzobaltek::kParamDelayMode, mirzobaltek::kParamDelayOn,
    mirzobaltek::kParamDelaySync, mirzobaltek::kParamDelayTime, mirzobaltek::kParamDelayWidth,
    mirzobaltek::kParamDistBias, mirzobaltek::kParamDistMix, mirzobaltek::kParamDistType,
    mirzobaltek::kParamDrive, mirzobaltek::kParamEnvMod, mirzobaltek::kParamFilterFm,
    mirzobaltek::kParamMode, mirzobaltek::kParamMuffler, mirzobaltek::kParamOverdrive,
    mirzobaltek::kParamPattern, mirzobaltek::kParamPatternTrigger, mirzobaltek::kParamResonance,
    mirzobaltek::kParamSeqRate, mirzobaltek::kParamSeqSteps, mirzobaltek::kParamSwing,
    mirzobaltek::kParamTone, mirzobaltek::kParamVolume;

using rtguard::AudioThreadScope;

constexpr int kDriveModels = 10;
constexpr int kDelayRoutings = 3;
constexpr uint32_t kMaxFrames = 1024;

// An output queue that keeps nothing, so the host's side of the call allocates nothing.
struct DiscardingOutput {
    // The context points back at this object so push can find its counter; a copy of this struct
    // would still point at the original.
    clap_output_events_t list{this, push};
    // Counts every event the plug-in pushes; the sequencer test uses it to check that notes were
    // actually played.
    long pushed = 0;
    // Ignores the event and reports success, so the plug-in never sees a full queue and nothing is
    // stored or allocated.
    static bool push(const clap_output_events_t* l, const clap_event_header_t*) {
        ++static_cast<DiscardingOutput*>(l->ctx)->pushed;
        return true;
    }
};

// The host's audio-thread side: buffers, transport and the calls, each made marked.
struct AudioSide {
    const clap_plugin_t* plugin;
    std::vector<float> left = std::vector<float>(kMaxFrames);
    std::vector<float> right = std::vector<float>(kMaxFrames);
    // The channel pointers point into the two vectors' storage, which is never resized, so they
    // stay valid for this object's life; a copied AudioSide would point into the source's buffers.
    float* channels[2] = {left.data(), right.data()};
    clap_audio_buffer_t output{};
    clap_event_transport_t transport{};
    DiscardingOutput out;
    float peak = 0.0f;
    clap_beattime loopEnd = 0; // the host loops back to loop_start_beats from here; 0: no loop

    // Starts as a playing host at 128 BPM with a beat timeline; song position and loop start are
    // value-initialised to zero.
    explicit AudioSide(const clap_plugin_t* p) : plugin(p) {
        output.data32 = channels;
        output.channel_count = 2;
        transport.header = {sizeof(transport), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT,
                            0};
        transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_IS_PLAYING |
                          CLAP_TRANSPORT_HAS_BEATS_TIMELINE;
        transport.tempo = 128.0;
    }

    // Builds a fresh process struct for each call. Only the plug-in call is marked, so the peak
    // scan and transport advance below are never recorded. withTransport and withOutput let a test
    // pass null for the transport or the output queue.
    clap_process_status process(uint32_t frames, const mbtest::EventList* events,
                                bool withTransport = true, bool withOutput = true) {
        clap_process_t p{};
        // -1 is CLAP's value for a steady time that is not available.
        p.steady_time = -1;
        p.frames_count = frames;
        p.transport = withTransport ? &transport : nullptr;
        p.audio_outputs = &output;
        p.audio_outputs_count = 1;
        // Passing no event list gives the plug-in a null input queue rather than an empty one.
        p.in_events = events ? events->clap() : nullptr;
        p.out_events = withOutput ? &out.list : nullptr;
        clap_process_status status;
        {
            AudioThreadScope audio;
            status = plugin->process(plugin, &p);
        }
        // Tracks the loudest sample across calls until a test clears it; a zero-frame call leaves
        // it unchanged.
        for (uint32_t i = 0; i < frames; ++i)
            peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
        // A stopped host keeps its song position. A playing one advances by frames × tempo / 60 /
        // 48000 beats: 512 frames at 128 BPM is about 0.0228 beats, scaled by
        // CLAP_BEATTIME_FACTOR.
        if (transport.flags & CLAP_TRANSPORT_IS_PLAYING) {
            const clap_beattime before = transport.song_pos_beats;
            transport.song_pos_beats += static_cast<clap_beattime>(
                std::llround(frames * transport.tempo / 60.0 / 48000.0 * CLAP_BEATTIME_FACTOR));
            // Past the loop end the next block starts from the loop start.
            if (loopEnd > 0 && before < loopEnd && transport.song_pos_beats >= loopEnd)
                transport.song_pos_beats = transport.loop_start_beats;
        }
        return status;
    }

    // The extension lookup happens before the scope opens, so only the flush itself is checked.
    void flush(const mbtest::EventList& events) {
        const auto* params = static_cast<const clap_plugin_params_t*>(
            plugin->get_extension(plugin, CLAP_EXT_PARAMS));
        AudioThreadScope audio;
        params->flush(plugin, events.clap(), &out.list);
    }

    void startProcessing() {
        AudioThreadScope audio;
        // An ASSERT in a void helper returns only from the helper, so the calling test continues
        // after a failed start.
        ASSERT_TRUE(plugin->start_processing(plugin));
    }

    void stopProcessing() {
        AudioThreadScope audio;
        plugin->stop_processing(plugin);
    }

    void reset() {
        AudioThreadScope audio;
        plugin->reset(plugin);
    }
};

// Each test gets its own module, host and instance. SetUp clears the report so that earlier
// activity in the process is not counted against this test.
class RtSafety : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module.loaded()) << module.error();
        ASSERT_TRUE(inst.created());
        rtguard::resetReport();
    }
    // Covers everything recorded since the last reset, which for the multi-rate tests includes the
    // earlier rates.
    void expectClean() {
        const rtguard::Report r = rtguard::report();
        EXPECT_EQ(r.total(), 0) << "on the audio thread: " << r.describe();
    }

    // Declared before inst so that module and host are constructed first and destroyed after the
    // instance that refers to them.
    mbtest::Module module;
    mbtest::Host host;
    mbtest::Instance inst{module, host};
};

// The guard sees each kind of hazard made on a marked thread, also from inside the module, and
// nothing made on an unmarked one.
TEST_F(RtSafety, GuardSeesEveryHazardOnAMarkedThreadOnly) {
    std::mutex m;
    // Makes one or more hazards of each kind except static initialisation. That kind needs a local
    // static seen for the first time, which this lambda's first, unmarked call would use up.
    const auto hazards = [&m] {
        delete[] new char[64];
        std::free(std::malloc(16));
        { std::lock_guard<std::mutex> lock(m); }
        if (FILE* f = std::fopen("/dev/null", "w")) std::fclose(f);
        const timespec none{0, 0};
        nanosleep(&none, nullptr);
        std::thread([] {}).join();
        try {
            throw 1;
        } catch (int) {}
    };
    // On the unmarked main thread nothing may be recorded.
    hazards();
    EXPECT_EQ(rtguard::report().total(), 0) << rtguard::report().describe();

    rtguard::resetReport();
    // A separate thread is marked while the main thread stays unmarked, so the test also checks
    // that marking belongs to one thread.
    std::thread marked([&] {
        AudioThreadScope audio;
        hazards();
        // The initialiser calls std::rand, so the static cannot be constant-initialised and needs
        // a guarded first-time initialisation, which happens here on the marked thread.
        static const int initialisedHere = std::rand();
        (void)initialisedHere;
    });
    marked.join();
    const rtguard::Report r = rtguard::report();
    // Checks every hazard kind, including kStaticInit, from this one marked run.
    for (int h = 0; h < rtguard::kHazardCount; ++h)
        EXPECT_GT(r.counts[h], 0) << "hazard " << h << " unseen; seen: " << r.describe();

    rtguard::resetReport();
    {
        // activate is not an audio-thread call. It is marked here only to show that allocations
        // made inside the dlopen'd module reach the interceptors.
        AudioThreadScope audio;
        ASSERT_TRUE(inst.clapPlugin()->activate(inst.clapPlugin(), 48000.0, 1, kMaxFrames));
    }
    EXPECT_GT(rtguard::report().counts[rtguard::kAllocation], 0)
        << "the module's allocations at activation are not seen";
    // Deactivated unmarked, because the report is not read again in this test.
    inst.clapPlugin()->deactivate(inst.clapPlugin());
}

// Every drive model under every delay routing, synced and free, in MIDI mode with overlapping
// notes, automation and modulation inside the blocks.
TEST_F(RtSafety, EveryDriveModelAndDelayRouting) {
    // Activation runs unmarked, as a host's main thread would do it.
    ASSERT_TRUE(inst.activate(48000.0, 1, kMaxFrames));
    AudioSide audio(inst.clapPlugin());
    audio.startProcessing();

    // Every event list is built before any marked call, so building the lists, which allocates, is
    // never recorded.
    struct Case {
        mbtest::EventList events;
        int model, routing, sync;
    };
    std::vector<Case> cases;
    for (int model = 0; model < kDriveModels; ++model) {
        for (int routing = 0; routing < kDelayRoutings; ++routing) {
            for (int sync = 0; sync < 2; ++sync) {
                Case c{{}, model, routing, sync};
                mbtest::EventList& ev = c.events;
                ev.paramValue(0, kParamMode, 0.0);
                ev.paramValue(0, kParamDistType, model);
                ev.paramValue(0, kParamDrive, 0.9);
                ev.paramValue(0, kParamDistMix, 1.0);
                ev.paramValue(0, kParamDistBias, 0.3);
                ev.paramValue(0, kParamDelayOn, 1.0);
                ev.paramValue(0, kParamDelayMode, routing);
                ev.paramValue(0, kParamDelaySync, sync);
                // Cycles the division through 0 to 8 across the cases.
                ev.paramValue(0, kParamDelayDiv, (model + routing) % 9);
                ev.paramValue(0, kParamDelayTime, 0.2 + 0.05 * model);
                ev.paramValue(0, kParamDelayFeedback, 0.8);
                ev.paramValue(0, kParamDelayMix, 0.5);
                ev.paramValue(0, kParamDelayWidth, 1.0);
                // Keys run from 30 (model 0, routing 0) to 59 (model 9, routing 2).
                const auto key = static_cast<int16_t>(30 + model * 3 + routing);
                ev.noteOn(3, key, 0.95);
                // The second note overlaps the first and carries note id 3, which its note-off at
                // 500 repeats.
                ev.noteOn(200, static_cast<int16_t>(key + 5), 0.3, /*noteId*/ 3);
                ev.paramMod(250, kParamCutoff, 0.2);
                ev.paramValue(300, kParamDistBias, -0.4);
                ev.noteOff(400, key);
                // A MIDI control change on channel 1, controller 1, value 90, sent as raw bytes.
                ev.midi(450, 0xB0, 1, 90);
                ev.noteOff(500, static_cast<int16_t>(key + 5), 3);
                ev.choke(510, key);
                cases.push_back(std::move(c));
            }
        }
    }

    // The report is never reset between cases, so the ASSERT stops at the first case that breaks a
    // rule, and SCOPED_TRACE names it.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "model " << c.model << " routing " << c.routing << " sync " << c.sync);
        // Cleared per case, so each combination must make its own sound.
        audio.peak = 0.0f;
        ASSERT_NE(audio.process(512, &c.events), CLAP_PROCESS_ERROR);
        // Six more blocks alternate between 512 and 333 frames, so the delay and the note tails
        // run across uneven block boundaries.
        for (int block = 0; block < 6; ++block)
            ASSERT_NE(audio.process(block % 2 ? 333 : 512, nullptr), CLAP_PROCESS_ERROR);
        EXPECT_GT(audio.peak, 1e-3f) << "this path made no sound, so it was hardly exercised";
        rtguard::Report r = rtguard::report();
        ASSERT_EQ(r.total(), 0) << "on the audio thread: " << r.describe();
    }
    audio.stopProcessing();
}

// Settings that move while a note sounds: every control that ramps stepped between two values,
// a second step arriving while the first still moves, every drive model and delay routing
// crossfaded to every other, the delay switched off and on, the muffler's three curves; with
// and without filter FM (the voice's two sample loops), in blocks short enough that each ramp
// spans several calls.
TEST_F(RtSafety, MovingSettingsRampAndCrossfade) {
    using namespace mirzobaltek; // the parameter ids
    struct Move {
        clap_id id;
        double from, to;
    };
    // One row per ramp. Two rows for each of kParamDistMix and kParamDelayOn give both directions.
    const Move moves[] = {{kParamVolume, -30.0, 0.0},
                          {kParamOverdrive, 0.0, 18.0},
                          {kParamDrive, 0.1, 0.9},
                          {kParamDistBias, -0.5, 0.6},
                          {kParamDistMix, 0.0, 1.0},
                          {kParamDistMix, 1.0, 0.3},
                          {kParamTone, 0.1, 0.9},
                          {kParamCutoff, 0.2, 0.9},
                          {kParamResonance, 0.1, 0.95},
                          {kParamEnvMod, 0.0, 1.0},
                          {kParamAccent, 0.0, 1.0},
                          {kParamDelayMix, 0.0, 1.0},
                          {kParamDelayFeedback, 0.0, 120.0},
                          {kParamDelayWidth, 0.0, 200.0},
                          {kParamDelayOn, 1.0, 0.0},
                          {kParamDelayOn, 0.0, 1.0}};
    for (double rate : {44100.0, 96000.0}) {
        SCOPED_TRACE(rate);
        // Each rate gets its own activation and its own AudioSide, so buffers and transport start
        // fresh.
        ASSERT_TRUE(inst.activate(rate, 1, kMaxFrames));
        AudioSide audio(inst.clapPlugin());
        audio.startProcessing();
        mbtest::EventList setup;
        setup.paramValue(0, kParamMode, 0.0);
        setup.paramValue(0, kParamDelayOn, 1.0);
        setup.paramValue(0, kParamDelayTime, 0.1);
        setup.paramValue(0, kParamDelayFeedback, 60.0);
        setup.paramValue(0, kParamDelayMix, 0.4);
        // This note is never released, so it sounds through every move that follows at this rate.
        setup.noteOn(0, 40, 1.0);
        ASSERT_NE(audio.process(256, &setup), CLAP_PROCESS_ERROR);
        // One 96-frame block carries the edits at frames 5, 40 and 70. Twelve blocks follow whose
        // sizes run 1, 64, 64, 1 and so on, 516 frames in all, so each ramp crosses many short
        // calls.
        const auto play = [&](const mbtest::EventList& ev) {
            ASSERT_NE(audio.process(96, &ev), CLAP_PROCESS_ERROR);
            for (int block = 0; block < 12; ++block)
                ASSERT_NE(audio.process(block % 3 == 0 ? 1 : 64, nullptr), CLAP_PROCESS_ERROR);
        };
        for (double fm : {0.0, 0.5}) {
            mbtest::EventList fmEvent;
            fmEvent.paramValue(0, kParamFilterFm, fm);
            play(fmEvent);
            for (const Move& st : moves) {
                mbtest::EventList ev;
                ev.paramValue(5, st.id, st.from);
                ev.paramValue(40, st.id, st.to);
                // For the volume row the third step goes to -15 only 30 frames after the step to 0
                // began.
                ev.paramValue(70, st.id, (st.from + st.to) * 0.5); // while it moves
                play(ev);
            }
            for (int muffler = 0; muffler < 3; ++muffler) {
                mbtest::EventList ev;
                ev.paramValue(10, kParamMuffler, muffler);
                // Goes from 0 to 1, 1 to 2 and 2 to 0.
                ev.paramValue(50, kParamMuffler, (muffler + 1) % 3);
                play(ev);
            }
            for (int model = 0; model < kDriveModels; ++model) {
                mbtest::EventList ev;
                ev.paramValue(10, kParamDistType, model);
                // The target is model + 7 mod 10, e.g. model 3 moves to model 0; drive moves from
                // 0 to 0.9 with the model.
                ev.paramValue(50, kParamDistType, (model + 7) % kDriveModels);
                ev.paramValue(60, kParamDrive, 0.1 * model);
                play(ev);
            }
            for (int from = 0; from < kDelayRoutings; ++from) {
                // All nine pairs are run, including same-to-same, where the routing does not
                // change.
                for (int to = 0; to < kDelayRoutings; ++to) {
                    mbtest::EventList ev;
                    ev.paramValue(10, kParamDelayMode, from);
                    ev.paramValue(50, kParamDelayMode, to);
                    play(ev);
                }
            }
        }
        EXPECT_GT(audio.peak, 1e-3f) << "the note hardly sounded";
        // Reset and stop run marked, as audio-thread calls. Deactivation runs unmarked, before the
        // report is read.
        audio.reset();
        audio.stopProcessing();
        inst.deactivate();
        expectClean();
    }
}

// Pattern playback in Sequencer and Live modes with the editor working on the bank between the
// blocks: chains of every mode, triggers, loops and jumps of the host, a stopped host with held
// keys, transposition, learning keys in Live mode, shots, and the audio thread's other calls.
TEST_F(RtSafety, SequencerLiveAndEditorTraffic) {
    ASSERT_TRUE(inst.activate(48000.0, 1, kMaxFrames));
    AudioSide audio(inst.clapPlugin());
    plugincore::GuiDelegate& gui = *inst.guiDelegate();
    plugincore::PatternAccess& bank = *inst.patternAccess();
    // Fills patterns 1 to 8 with generated content and varied chain settings. This runs before
    // processing starts and is unmarked.
    for (int p = 0; p < 8; ++p) {
        gui.guiSetParam(kParamPattern, p + 1);
        bank.seqGenerateNew();
        gui.guiSetParam(kParamChainMode, p % 4);
        gui.guiSetParam(kParamChainRepeat, 1 + p % 3);
    }
    gui.guiSetParam(kParamChainLength, 8);

    // 32 event lists built ahead of time. The loop below reuses them cyclically, so no list is
    // built while marked.
    std::vector<mbtest::EventList> blocks(32);
    for (size_t b = 0; b < blocks.size(); ++b) {
        mbtest::EventList& ev = blocks[b];
        // The first 16 lists select mode 1 and the last 16 select mode 2.
        ev.paramValue(0, kParamMode, b < 16 ? 1.0 : 2.0);
        ev.paramValue(0, kParamSeqRate, static_cast<double>(b % 5));
        // Step counts run from 1 to 128. Because 29 and 128 share no factor, the 32 lists get 32
        // different counts; list 5, for example, gets (145 mod 128) + 1 = 18.
        ev.paramValue(0, kParamSeqSteps, 1.0 + static_cast<double>((b * 29) % 128));
        ev.paramValue(0, kParamSwing, 50.0 + static_cast<double>(b % 4) * 5.0);
        ev.paramValue(0, kParamPatternTrigger, static_cast<double>(b % 3));
        // Three and eight share no factor, so lists 0 to 7 select each of the eight patterns once.
        ev.paramValue(32, kParamPattern, 1.0 + static_cast<double>((b * 3) % 8));
        if (b % 8 == 0) ev.paramValue(40, kParamChainMode, static_cast<double>(b % 4));
        const auto key = static_cast<int16_t>(36 + b % 12);
        ev.noteOn(64, key, 0.8);
        // A raw note-on on channel 1, paired with the raw note-off at frame 300 for the same note.
        ev.midi(128, 0x90, static_cast<uint8_t>(48 + b % 5), 100);
        ev.noteOff(256, key);
        ev.midi(300, 0x80, static_cast<uint8_t>(48 + b % 5), 0);
        if (b % 9 == 0) ev.midi(400, 0xB0, b % 2 ? 120 : 123, 0); // all sound or notes off
    }
    mbtest::EventList flushEvents;
    flushEvents.paramValue(0, kParamCutoff, 0.3);
    flushEvents.paramValue(0, kParamMode, 1.0);

    audio.startProcessing();
    for (int call = 0; call < 4000; ++call) {
        // The editor, between blocks.
        if (call % 5 == 0)
            bank.seqSetStep(call % 8, call % 32, mirzobaltek::Step{call % 12, call % 5 - 2});
        if (call % 11 == 0) bank.seqTranspose(call % 8, call % 2 ? 1 : -1);
        if (call % 13 == 0) bank.seqSetLearnTarget(call % 3 == 0 ? -2 : call % 8);
        if (call % 17 == 0) gui.guiVersionClicked();
        if (call % 19 == 0) bank.seqStepPattern(call % 2 ? 1 : -1);
        if (call % 31 == 0) bank.seqGenerate();
        if (call % 37 == 0) gui.guiKeyboardTaken();
        if (call % 41 == 0) bank.seqClearMap(call % 8);
        if (call % 43 == 0) {
            gui.guiBeginEdit(kParamCutoff);
            gui.guiSetParam(kParamCutoff, (call % 100) / 100.0);
            gui.guiEndEdit(kParamCutoff);
        }

        // The host: playing locked, playing without a timeline, stopped; loops and jumps.
        const int phase = (call / 250) % 3;
        audio.transport.flags = CLAP_TRANSPORT_HAS_TEMPO;
        if (phase < 2) audio.transport.flags |= CLAP_TRANSPORT_IS_PLAYING;
        if (phase == 0) audio.transport.flags |= CLAP_TRANSPORT_HAS_BEATS_TIMELINE;
        // For calls 300 to 399 of every 400 the tempo jumps to 999 BPM.
        audio.transport.tempo = call % 400 < 300 ? 126.0 : 999.0;
        if (call % 97 == 0) audio.transport.song_pos_beats = 0;
        // Jumps 333 beats ahead, usually past any loop end, so that block does not wrap.
        if (call % 131 == 0) audio.transport.song_pos_beats += CLAP_BEATTIME_FACTOR * 333;
        // A loop the host reports with its range, and one it does not.
        audio.loopEnd = call % 1000 < 500 ? 3 * CLAP_BEATTIME_FACTOR : 0;
        audio.transport.loop_start_beats = CLAP_BEATTIME_FACTOR / 4;
        audio.transport.loop_end_beats = audio.loopEnd;
        // The flags are rebuilt on every call, so during loop periods the loop-active flag turns
        // on and off from one call to the next.
        if (audio.loopEnd > 0 && call % 2 == 0)
            audio.transport.flags |= CLAP_TRANSPORT_IS_LOOP_ACTIVE;

        // A zero-frame call every 50th call and a one-frame call on other multiples of 7;
        // otherwise 64 to 963 frames, e.g. call 101 gives 165, all within kMaxFrames.
        const uint32_t frames = call % 50 == 0 ? 0u : (call % 7 == 0 ? 1u : 64u + call % 900u);
        // The transport is left out when the call count is a multiple of 23, and the output queue
        // when it is a multiple of 11.
        ASSERT_NE(
            audio.process(frames, &blocks[call % blocks.size()], call % 23 != 0, call % 11 != 0),
            CLAP_PROCESS_ERROR);
        // Every 500 calls the host stops, flushes parameters while not processing, resets and
        // restarts. These are the other audio-thread calls, made in an order the host can use.
        if (call % 500 == 499) {
            audio.stopProcessing();
            audio.flush(flushEvents);
            audio.reset();
            audio.startProcessing();
        }
    }
    audio.stopProcessing();
    expectClean();
    // Events pushed while the output queue was left out are not counted.
    EXPECT_GT(audio.out.pushed, 1000) << "the sequencer hardly played";
}

// Random automation and modulation of every parameter across its whole range, random notes,
// mode switches, odd block sizes and other sample rates.
TEST_F(RtSafety, RandomAutomationOfEveryParameter) {
    const auto* params = inst.params();
    ASSERT_NE(params, nullptr);
    const uint32_t count = params->count(inst.clapPlugin());
    std::vector<clap_param_info_t> info(count);
    for (uint32_t i = 0; i < count; ++i)
        ASSERT_TRUE(params->get_info(inst.clapPlugin(), i, &info[i]));

    // A fixed seed keeps the random parameters, notes and block sizes the same from run to run.
    std::mt19937 rng(20261215);
    std::vector<mbtest::EventList> blocks(64);
    for (mbtest::EventList& ev : blocks) {
        for (int n = 0; n < 24; ++n) {
            const clap_param_info_t& p = info[rng() % count];
            const auto t = static_cast<uint32_t>(rng() % kMaxFrames);
            std::uniform_real_distribution<double> value(p.min_value, p.max_value);
            // One event in four is a modulation whose amount lies between zero and the parameter's
            // span; the rest set plain values anywhere in the range.
            if (rng() % 4 == 0)
                ev.paramMod(t, p.id, value(rng) - p.min_value);
            else
                ev.paramValue(t, p.id, value(rng));
        }
        for (int n = 0; n < 6; ++n) {
            const auto key = static_cast<int16_t>(24 + rng() % 60);
            // Velocities range from 0 to 1. The note-off time is drawn on its own, so it may fall
            // before its note-on in the same list.
            ev.noteOn(static_cast<uint32_t>(rng() % kMaxFrames), key, (rng() % 128) / 127.0);
            ev.noteOff(static_cast<uint32_t>(rng() % kMaxFrames), key);
        }
    }

    // The generator is not reseeded, so each rate draws its own sequence of block sizes and lists.
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        SCOPED_TRACE(rate);
        ASSERT_TRUE(inst.activate(rate, 1, kMaxFrames));
        AudioSide audio(inst.clapPlugin());
        audio.startProcessing();
        for (int call = 0; call < 1500; ++call) {
            // Every ninth call is 0 to 7 frames; the rest are 0 to 1023.
            const auto frames =
                static_cast<uint32_t>(call % 9 == 0 ? rng() % 8 : rng() % kMaxFrames);
            ASSERT_NE(audio.process(frames, &blocks[rng() % blocks.size()]), CLAP_PROCESS_ERROR);
            // Every 200 calls the song position jumps to a whole beat between 0 and 4095.
            if (call % 200 == 0)
                audio.transport.song_pos_beats = rng() % 4096 * CLAP_BEATTIME_FACTOR;
        }
        audio.stopProcessing();
        inst.deactivate();
        expectClean();
    }
}

} // namespace
