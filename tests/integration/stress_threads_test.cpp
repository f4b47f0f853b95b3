// Three threads on one instance, as a host and an open editor drive it: the audio thread plays
// with a running transport in Sequencer mode under host automation; the editor's thread edits
// parameters, the bank and the key map, generates and transposes patterns, fires shots and saves
// and loads presets; the main thread saves and loads the state, loads presets through
// preset-load and delivers the notices the editor's loads parked for it. The audio stays finite
// and within full scale, and afterwards the instance is whole: its state reads back as saved.
//
// The threads run for MB_STRESS_SECONDS (2 by default). scripts/test-tsan.sh runs this test in a
// ThreadSanitizer build, where any data race fails it.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <clap/clap.h>
#include <gtest/gtest.h>

#include "host/test_host.h"
#include "host/thread_safe_host.h"
#include "params/param_ids.h"
#include "plugin/editor/editor_hook.h"
#include "presets/preset_test_support.h"

namespace {

using mirzobaltek::kParamAccent, mirzobaltek::kParamChainMode, mirzobaltek::kParamChainRepeat,
    mirzobaltek::kParamCutoff, mirzobaltek::kParamDecay, mirzobaltek::kParamDelayMode,
    mirzobaltek::kParamDelayOn, mirzobaltek::kParamDistType, mirzobaltek::kParamDrive,
    mirzobaltek::kParamEnvMod, mirzobaltek::kParamMode, mirzobaltek::kParamPattern,
    mirzobaltek::kParamResonance, mirzobaltek::kParamSeqSteps, mirzobaltek::kParamSwing;
using presets_test::ScopedEnv;
using presets_test::TempDir;

constexpr uint32_t kBlock = 256;
constexpr double kRate = 48000.0;

double stressSeconds() {
    const char* text = std::getenv("MB_STRESS_SECONDS");
    const double seconds = text != nullptr ? std::atof(text) : 0.0;
    return seconds > 0.0 ? seconds : 2.0;
}

struct DiscardingOutput {
    clap_output_events_t list{this, push};
    static bool push(const clap_output_events_t*, const clap_event_header_t*) { return true; }
};

// The audio thread's findings, read after it has been joined.
struct AudioReport {
    long blocks = 0;
    long badSamples = 0;
    float peak = 0.0f;
};

void runAudio(const clap_plugin_t* plugin, const std::atomic<bool>& stop, AudioReport& report) {
    std::vector<float> left(kBlock), right(kBlock);
    float* channels[2] = {left.data(), right.data()};
    clap_audio_buffer_t output{};
    output.data32 = channels;
    output.channel_count = 2;
    clap_event_transport_t transport{};
    transport.header = {sizeof(transport), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    transport.flags =
        CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_IS_PLAYING | CLAP_TRANSPORT_HAS_BEATS_TIMELINE;
    transport.tempo = 132.0;
    DiscardingOutput out;

    // Host automation and keys, built before the thread starts playing.
    std::mt19937 rng(7);
    std::vector<mbtest::EventList> blocks(64);
    const clap_id automated[] = {kParamCutoff,   kParamResonance, kParamEnvMod,   kParamDecay,
                                 kParamAccent,   kParamDrive,     kParamDistType, kParamSwing,
                                 kParamSeqSteps, kParamDelayMode, kParamChainMode};
    for (size_t b = 0; b < blocks.size(); ++b) {
        mbtest::EventList& ev = blocks[b];
        ev.paramValue(0, kParamMode, b % 16 == 15 ? 2.0 : 1.0); // now and then a bar of Live mode
        for (int n = 0; n < 4; ++n) {
            const clap_id id = automated[rng() % std::size(automated)];
            const double value = id == kParamDistType   ? rng() % 10
                                 : id == kParamSeqSteps ? 1 + rng() % 32
                                 : id == kParamSwing    ? 50 + rng() % 25
                                 : id == kParamDelayMode || id == kParamChainMode
                                     ? rng() % 3
                                     : (rng() % 100) / 100.0;
            ev.paramValue(static_cast<uint32_t>(rng() % kBlock), id, value);
        }
        ev.paramMod(static_cast<uint32_t>(rng() % kBlock), kParamCutoff, 0.1);
        if (b % 4 == 0) ev.noteOn(static_cast<uint32_t>(rng() % kBlock), 36 + rng() % 12, 0.8);
        if (b % 4 == 2) ev.noteOff(static_cast<uint32_t>(rng() % kBlock), 36 + rng() % 12);
    }

    plugin->start_processing(plugin);
    while (!stop.load(std::memory_order_relaxed)) {
        clap_process_t p{};
        p.steady_time = report.blocks * kBlock;
        p.frames_count = kBlock;
        p.transport = &transport;
        p.audio_outputs = &output;
        p.audio_outputs_count = 1;
        p.in_events = blocks[report.blocks % blocks.size()].clap();
        p.out_events = &out.list;
        plugin->process(plugin, &p);
        for (uint32_t i = 0; i < kBlock; ++i) {
            for (float x : {left[i], right[i]}) {
                if (!std::isfinite(x) || std::fabs(x) > 1.0f) ++report.badSamples;
                report.peak = std::max(report.peak, std::fabs(x));
            }
        }
        ++report.blocks;
        transport.song_pos_beats += static_cast<clap_beattime>(
            kBlock * transport.tempo / 60.0 / kRate * static_cast<double>(CLAP_BEATTIME_FACTOR));
        if (report.blocks % 4000 == 0) transport.song_pos_beats = 0; // the host loops
    }
    plugin->stop_processing(plugin);
}

struct EditorReport {
    long rounds = 0;
    long saves = 0;
    long loads = 0;
    std::string lastSaveError;
};

void runEditor(plugincore::GuiDelegate& gui, plugincore::PatternAccess& bank,
               const std::atomic<bool>& stop, EditorReport& report) {
    std::mt19937 rng(11);
    while (!stop.load(std::memory_order_relaxed)) {
        const long r = report.rounds++;
        const clap_id id = static_cast<clap_id>(rng() % 24);
        gui.guiBeginEdit(id);
        gui.guiSetParam(id, gui.guiParamValue(id) * 0.9);
        gui.guiEndEdit(id);
        gui.guiSetParam(kParamPattern, 1 + rng() % 4);
        gui.guiSetParam(kParamChainMode, rng() % 4);
        gui.guiSetParam(kParamChainRepeat, 1 + rng() % 3);
        bank.seqSetStep(rng() % 4, rng() % 32,
                        mirzobaltek::Step{static_cast<int>(rng() % 13) - 1,
                                          static_cast<int>(rng() % 5) - 2, rng() % 2 == 0});
        if (r % 3 == 0) bank.seqTranspose(rng() % 4, rng() % 2 ? 1 : -1);
        if (r % 5 == 0) bank.seqGenerate();
        if (r % 7 == 0) bank.seqGenerateNew();
        if (r % 4 == 0) bank.seqSetLearnTarget(r % 8 == 0 ? -3 : static_cast<int>(rng() % 4));
        if (r % 9 == 0) bank.seqClearMap(static_cast<int>(rng() % 4));
        if (r % 11 == 0) gui.guiVersionClicked();
        if (r % 13 == 0) gui.guiKeyboardTaken();
        float l = 0, rr = 0;
        gui.guiOutputPeaks(l, rr);
        (void)gui.guiVoiceCount();
        (void)gui.guiEventCounter();
        (void)bank.seqPlayhead();
        (void)bank.seqShownPattern();
        (void)bank.seqPendingPattern();
        (void)bank.seqMappedNote(static_cast<int>(rng() % 4));
        (void)bank.seqStep(rng() % 4, rng() % 128);
        (void)gui.guiPresetEdited();
        if (r % 40 == 0) {
            std::string error;
            if (gui.guiSavePreset("Stress/Line " + std::to_string(r % 3), error))
                ++report.saves;
            else
                report.lastSaveError = error;
        }
        if (r % 25 == 0) {
            const int count = static_cast<int>(gui.guiPresets().size());
            if (count > 0) {
                gui.guiLoadPreset(static_cast<int>(rng() % count));
                ++report.loads;
            }
            (void)gui.guiCurrentPreset();
            (void)gui.guiSuggestedPresetName();
        }
        if (r % 97 == 0) (void)bank.seqExportMidi();
    }
}

std::vector<uint8_t> saveState(const clap_plugin_t* plugin, const clap_plugin_state_t* state) {
    mbtest::OStream out;
    return state->save(plugin, out.clap()) ? out.data : std::vector<uint8_t>{};
}

TEST(StressThreads, AudioEditorAndMainThreadsTogether) {
    TempDir tmp;
    ScopedEnv config("XDG_CONFIG_HOME", tmp.path() + "/config");
    // The editor's MIDI exports go below these.
    ScopedEnv runtime("XDG_RUNTIME_DIR", tmp.path());
    ScopedEnv temporary("TMPDIR", tmp.path());
    mbtest::Module module;
    ASSERT_TRUE(module.loaded()) << module.error();
    mbtest::ThreadSafeHost host;
    const clap_plugin_factory_t* factory = module.pluginFactory();
    const clap_plugin_t* plugin = factory->create_plugin(
        factory, &host.record, factory->get_plugin_descriptor(factory, 0)->id);
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(plugin->init(plugin));
    const auto* params =
        static_cast<const clap_plugin_params_t*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
    const auto* state =
        static_cast<const clap_plugin_state_t*>(plugin->get_extension(plugin, CLAP_EXT_STATE));
    const auto* presetLoad = static_cast<const clap_plugin_preset_load_t*>(
        plugin->get_extension(plugin, CLAP_EXT_PRESET_LOAD));
    ASSERT_NE(state, nullptr);
    ASSERT_NE(presetLoad, nullptr);
    // The instance as its editor sees it, through the module's editor hook.
    const auto* hook = static_cast<const mirzobaltek::EditorHook*>(
        plugin->get_extension(plugin, mirzobaltek::kEditorHookId));
    ASSERT_NE(hook, nullptr);
    plugincore::GuiDelegate& gui = *hook->delegate(plugin);
    plugincore::PatternAccess& bank = *hook->patterns(plugin);

    std::vector<std::string> builtinKeys;
    for (const plugincore::GuiPreset& p : gui.guiPresets())
        if (!p.builtinKey.empty()) builtinKeys.push_back(p.builtinKey);
    ASSERT_FALSE(builtinKeys.empty());
    gui.guiSetParam(kParamDelayOn, 1.0);
    gui.guiSetParam(kParamMode, 1.0);
    ASSERT_TRUE(plugin->activate(plugin, kRate, 1, kBlock));

    std::atomic<bool> stop{false};
    AudioReport audio;
    EditorReport editor;
    std::thread audioThread(runAudio, plugin, std::cref(stop), std::ref(audio));
    std::thread editorThread(runEditor, std::ref(gui), std::ref(bank), std::cref(stop),
                             std::ref(editor));

    // The main thread: state round trips, preset-load of built-ins and of the editor's files,
    // parameter queries and the main-thread callbacks the editor asked for.
    long mainRounds = 0, stateLoads = 0, presetLoads = 0;
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(stressSeconds());
    std::vector<uint8_t> earlier = saveState(plugin, state);
    const std::string userFile =
        tmp.path() + "/config/MirzoBaltek/presets/Stress/Line 0.mirzobaltek";
    while (std::chrono::steady_clock::now() < until) {
        const long r = mainRounds++;
        const std::vector<uint8_t> blob = saveState(plugin, state);
        EXPECT_FALSE(blob.empty());
        mbtest::IStream in(r % 2 ? blob : earlier, 1 + r % 700);
        if (state->load(plugin, in.clap())) ++stateLoads;
        if (r % 16 == 0) earlier = blob;
        const std::string& key = builtinKeys[static_cast<size_t>(r) % builtinKeys.size()];
        if (presetLoad->from_location(plugin, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr,
                                      key.c_str()))
            ++presetLoads;
        if (r % 3 == 0)
            presetLoad->from_location(plugin, CLAP_PRESET_DISCOVERY_LOCATION_FILE, userFile.c_str(),
                                      nullptr);
        plugin->on_main_thread(plugin);
        double value = 0;
        char text[64];
        for (clap_id id = 0; id < 65; id += 8) {
            params->get_value(plugin, id, &value);
            params->value_to_text(plugin, id, value, text, sizeof text);
        }
    }
    stop.store(true);
    editorThread.join();
    audioThread.join();
    plugin->on_main_thread(plugin);

    EXPECT_GT(audio.blocks, 100);
    EXPECT_EQ(audio.badSamples, 0)
        << "samples not finite or beyond full scale; peak " << audio.peak;
    EXPECT_GT(audio.peak, 1e-3f) << "the sequencer never sounded";
    EXPECT_GT(editor.rounds, 10);
    EXPECT_GT(editor.saves, 0) << editor.lastSaveError;
    EXPECT_GT(mainRounds, 5);
    EXPECT_EQ(stateLoads, mainRounds) << "a state the instance saved itself was refused";
    EXPECT_EQ(presetLoads, mainRounds) << "a built-in preset failed to load";

    // Quiet again, the instance is whole: what it saves reads back unchanged.
    const std::vector<uint8_t> final = saveState(plugin, state);
    mbtest::IStream in(final);
    ASSERT_TRUE(state->load(plugin, in.clap()));
    EXPECT_EQ(saveState(plugin, state), final);
    EXPECT_GE(host.presetsLoaded.load(), presetLoads) << "loads not reported to the host";
    EXPECT_EQ(host.presetErrors.load(), host.logs.load());
    plugin->deactivate(plugin);
    plugin->destroy(plugin);
    std::printf("stress: %ld audio blocks, %ld editor rounds (%ld saves, %ld loads), %ld main "
                "rounds\n",
                audio.blocks, editor.rounds, editor.saves, editor.loads, mainRounds);
}

} // namespace
