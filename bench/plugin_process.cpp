// The process call's own cost on a silent engine: one 512-frame block with no events, and with
// 32 parameter events (all at sample 0, and spread over the block, which cuts it into 32
// sub-blocks). RenderOnly runs just the voice and the delay over the same block; the difference
// to Empty is the call's overhead (dispatch, edit drain, mode check, parameter sync, meter). At
// 512 frames that difference drowns in the rendering's own spread, so both also run at 8 frames,
// where it stands out (only the meter's pass grows with the block, at well under 1 ns a frame).

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "plugin/engine_sync.h"
#include "plugin/mirzobaltek_plugin.h"

namespace {

using mirzobaltek::MirzoBaltekPlugin;

constexpr uint32_t kFrames = 512;

struct Events {
    std::vector<clap_event_param_value_t> list;
    clap_input_events_t in{this, size, get};
    static uint32_t size(const clap_input_events_t* l) {
        return static_cast<uint32_t>(static_cast<const Events*>(l->ctx)->list.size());
    }
    static const clap_event_header_t* get(const clap_input_events_t* l, uint32_t i) {
        return &static_cast<const Events*>(l->ctx)->list[i].header;
    }
};

Events paramEvents(bool spread) {
    Events e;
    for (uint32_t i = 0; i < 32; ++i) {
        clap_event_param_value_t ev{};
        ev.header = {sizeof(ev), spread ? i * (kFrames / 32) : 0u, CLAP_CORE_EVENT_SPACE_ID,
                     CLAP_EVENT_PARAM_VALUE, 0};
        ev.param_id = (i * 7) % 40; // engine parameters and a few sequencer ones
        ev.note_id = -1;
        ev.port_index = ev.channel = ev.key = -1;
        ev.value = 0.0;
        e.list.push_back(ev);
    }
    return e;
}

struct Bench {
    MirzoBaltekPlugin plugin{nullptr};
    std::array<float, kFrames> left{}, right{};
    std::array<float*, 2> channels{left.data(), right.data()};
    clap_audio_buffer_t output{};
    clap_process_t process{};
    Bench() {
        plugin.activate(48000.0, 1, kFrames);
        output.data32 = channels.data();
        output.channel_count = 2;
        process.steady_time = -1;
        process.frames_count = kFrames;
        process.audio_outputs = &output;
        process.audio_outputs_count = 1;
        plugin.process(&process);
    }
};

void Empty(benchmark::State& state) {
    Bench b;
    b.process.frames_count = static_cast<uint32_t>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(b.plugin.process(&b.process));
}

// Everything but rendering, the delay's sample loop and the meter.
void ZeroFrames(benchmark::State& state) {
    Bench b;
    b.process.frames_count = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(b.plugin.process(&b.process));
}

// spread 0: all 32 events at sample 0; spread 1: one every 16 samples.
void Params32(benchmark::State& state) {
    Bench b;
    Events events = paramEvents(state.range(0) != 0);
    b.process.in_events = &events.in;
    for (auto _ : state)
        benchmark::DoNotOptimize(b.plugin.process(&b.process));
}

// The voice and the delay of a fresh instance, at the parameters' defaults.
struct Render {
    mirzobaltek::AcidEngine engine;
    mirzobaltek::DelayStage delay;
    std::array<float, kFrames> left{}, right{};
    Render() {
        engine.prepare(48000.0, kFrames);
        delay.prepare(48000.0);
        const mirzobaltek::ParamStore defaults;
        engine.setParams(mirzobaltek::engineParamsFrom(defaults));
    }
};

void RenderOnly(benchmark::State& state) {
    Render r;
    const auto frames = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
        std::fill(r.left.begin(), r.left.begin() + frames, 0.0f);
        std::fill(r.right.begin(), r.right.begin() + frames, 0.0f);
        r.engine.process(r.left.data(), r.right.data(), frames);
        r.delay.setParams(false, mirzobaltek::DelayRouting::Stereo, 0.5f, 0.35f, 0.25f, 1.0f);
        r.delay.process(r.left.data(), r.right.data(), frames);
        benchmark::DoNotOptimize(r.left.data());
    }
}

BENCHMARK(Empty)->Arg(kFrames)->Arg(8);
BENCHMARK(ZeroFrames);
BENCHMARK(Params32)->ArgName("spread")->Arg(0)->Arg(1);
BENCHMARK(RenderOnly)->Arg(kFrames)->Arg(8);

} // namespace

BENCHMARK_MAIN();
