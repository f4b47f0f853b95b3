// The sequencer's cost inside the process call.
//
// Idle: a 512-frame block in which no step starts and no gate ends, with the host's transport
// held at the same spot so every call does the same work; in MIDI mode (arg 0) the sequencer is
// off, so the difference to Sequencer mode (arg 1) is the sequencer's own cost per block. At
// 512 frames that difference is smaller than the rendering's spread, so both also run at 8.
// Steps: Sequencer mode at 1/32 with a generated 128-step pattern and the transport running;
// the argument is the host tempo, so 120 BPM starts a step every 3000 samples and the faster
// ones start 3.4 (2400 BPM) and 17 (12000 BPM) steps per block.
// DefaultPattern: the default pattern at 1/16 and 120 BPM, as a user first hears it; the rate
// counter gives the time per sample.
// Generate: the generator writing one 128-step pattern into the bank through the editor's call.

#include <benchmark/benchmark.h>

#include <array>

#include "plugin/mirzobaltek_plugin.h"

namespace {

using mirzobaltek::MirzoBaltekPlugin;

constexpr uint32_t kFrames = 512;
constexpr double kRate = 48000.0;

// A host parameter change through params.flush, as a host sends one between blocks.
void setParam(MirzoBaltekPlugin& plugin, uint32_t id, double value) {
    clap_event_param_value_t ev{};
    ev.header = {sizeof(ev), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    ev.param_id = id;
    ev.note_id = -1;
    ev.port_index = ev.channel = ev.key = -1;
    ev.value = value;
    const clap_event_header_t* one = &ev.header;
    const clap_input_events_t in{&one, [](const clap_input_events_t*) { return 1u; },
                                 [](const clap_input_events_t* l, uint32_t) {
                                     return *static_cast<const clap_event_header_t* const*>(l->ctx);
                                 }};
    plugin.paramsFlush(&in, nullptr);
}

struct Bench {
    MirzoBaltekPlugin plugin{nullptr};
    std::array<float, kFrames> left{}, right{};
    std::array<float*, 2> channels{left.data(), right.data()};
    clap_audio_buffer_t output{};
    clap_event_transport_t transport{};
    clap_process_t process{};

    explicit Bench(double mode, double tempo = 120.0) {
        plugin.activate(kRate, 1, kFrames);
        setParam(plugin, mirzobaltek::kParamMode, mode);
        output.data32 = channels.data();
        output.channel_count = 2;
        transport.header = {sizeof(transport), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT,
                            0};
        transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_IS_PLAYING |
                          CLAP_TRANSPORT_HAS_BEATS_TIMELINE;
        transport.tempo = tempo;
        process.steady_time = -1;
        process.frames_count = kFrames;
        process.audio_outputs = &output;
        process.audio_outputs_count = 1;
        process.transport = &transport;
    }
    // Moves the host's position on by one block.
    void advance() {
        transport.song_pos_beats += static_cast<clap_beattime>(
            static_cast<double>(CLAP_BEATTIME_FACTOR) * kFrames / kRate * transport.tempo / 60.0);
    }
};

void Idle(benchmark::State& state) {
    Bench b(static_cast<double>(state.range(0)));
    b.process.frames_count = static_cast<uint32_t>(state.range(1));
    // 0.3 beat is step 1.2 at 1/16: the next onset is 4800 samples away.
    b.transport.song_pos_beats = CLAP_BEATTIME_FACTOR * 3 / 10;
    for (int i = 0; i < 2000; ++i) // let step 1's note end and its tail die away
        b.plugin.process(&b.process);
    const uint32_t notes = b.plugin.editor().guiEventCounter();
    for (auto _ : state)
        benchmark::DoNotOptimize(b.plugin.process(&b.process));
    if (b.plugin.editor().guiEventCounter() != notes) state.SkipWithError("a step started");
}

void Steps(benchmark::State& state) {
    Bench b(1.0, static_cast<double>(state.range(0)));
    setParam(b.plugin, mirzobaltek::kParamSeqRate, 0.0);
    setParam(b.plugin, mirzobaltek::kParamSeqSteps, 128.0);
    setParam(b.plugin, mirzobaltek::kParamRandNotes, 1.0);
    b.plugin.patterns().seqGenerate();
    const uint32_t before = b.plugin.editor().guiEventCounter();
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.plugin.process(&b.process));
        b.advance();
    }
    state.counters["starts/block"] =
        benchmark::Counter(static_cast<double>(b.plugin.editor().guiEventCounter() - before),
                           benchmark::Counter::kAvgIterations);
}

void DefaultPattern(benchmark::State& state) {
    Bench b(1.0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.plugin.process(&b.process));
        b.advance();
    }
    state.counters["per sample"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrames,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Generate(benchmark::State& state) {
    Bench b(1.0);
    setParam(b.plugin, mirzobaltek::kParamSeqSteps, 128.0);
    for (auto _ : state) {
        b.plugin.patterns().seqGenerate();
        benchmark::ClobberMemory();
    }
}

BENCHMARK(Idle)->ArgsProduct({{0, 1}, {kFrames, 8}});
BENCHMARK(Steps)->Arg(120)->Arg(2400)->Arg(12000);
BENCHMARK(DefaultPattern);
BENCHMARK(Generate);

} // namespace

BENCHMARK_MAIN();
