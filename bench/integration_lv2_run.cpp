// The cost of the LV2 edition's run against the CLAP module's process for the same line: host
// notes at 48 kHz in 512-frame blocks, a 16th every 6000 samples, every third note accented,
// every fourth slid into the next, resonance and env mod at 70 %, a control port moved every
// 16 blocks. ClapLine plays it through the CLAP module, Lv2Line through the LV2 binary (the
// notes as MIDI atoms, the parameters on control ports), each loaded as its host loads it.
//
// The figure to watch is the instructions per sample under callgrind, the wrapper's share being
// what Lv2Line costs beyond ClapLine:
//   valgrind --tool=callgrind --toggle-collect='*MirzoBaltekPlugin::process(*'
//       bench_integration_lv2_run --benchmark_filter=ClapLine
//   valgrind --tool=callgrind --toggle-collect='*Lv2Plugin::run(*'
//       bench_integration_lv2_run --benchmark_filter=Lv2Line
//   (instructions collected / samples played, the count each benchmark reports)

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "host/test_host.h"
#include "lv2/host/lv2_host.h"
#include "lv2/port_layout.h"
#include "params/param_table.h"

namespace {

constexpr double kRate = 48000.0;
constexpr std::uint32_t kBlock = 512;
constexpr std::uint32_t kStepSamples = 6000;
constexpr std::uint32_t kSteps = 32;
constexpr std::uint32_t kLineSamples = kSteps * kStepSamples;
constexpr std::uint32_t kLineBlocks = kLineSamples / kBlock;
static_assert(kLineSamples % kBlock == 0);

struct Midi {
    std::uint32_t frame; // within its block
    std::uint8_t status, key, velocity;
};

// The line's MIDI cut into blocks.
std::vector<std::vector<Midi>> lineBlocks() {
    const std::uint8_t keys[] = {33, 45, 36, 33, 40, 45, 31, 43};
    std::vector<std::vector<Midi>> blocks(kLineBlocks);
    const auto add = [&blocks](std::uint32_t at, std::uint8_t status, std::uint8_t key,
                               std::uint8_t velocity) {
        blocks[at / kBlock].push_back({at % kBlock, status, key, velocity});
    };
    int sounding = -1;
    for (std::uint32_t step = 0; step < kSteps; ++step) {
        const std::uint32_t at = step * kStepSamples;
        const auto key = keys[step % 8];
        const bool slid = step % 4 == 3;
        if (sounding >= 0 && !slid) add(at, 0x80, static_cast<std::uint8_t>(sounding), 0);
        add(at, 0x90, key, step % 3 == 0 ? 127 : 76);
        if (sounding >= 0 && slid) add(at, 0x80, static_cast<std::uint8_t>(sounding), 0);
        sounding = key;
    }
    return blocks;
}

// The cutoff port's value for block b: a slow sweep that moves every 16 blocks.
float cutoffFor(std::uint32_t b) {
    return 300.0f + 40.0f * static_cast<float>((b / 16) % 20);
}

void report(benchmark::State& state) {
    const auto samples = static_cast<double>(state.iterations()) * kBlock;
    state.SetItemsProcessed(static_cast<std::int64_t>(samples));
    state.counters["ns_per_sample"] = benchmark::Counter(
        samples * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void ClapLine(benchmark::State& state) {
    mbtest::Module module;
    mbtest::Host host;
    mbtest::Instance inst(module, host);
    if (!inst.activate(kRate, 1, kBlock)) {
        state.SkipWithError("activation failed");
        return;
    }
    const plugincore::ParamDesc& cutoff = mirzobaltek::kParams[mirzobaltek::kParamCutoff];
    std::vector<mbtest::EventList> blocks(kLineBlocks);
    const auto line = lineBlocks();
    for (std::uint32_t b = 0; b < kLineBlocks; ++b) {
        if (b == 0) {
            blocks[b].paramValue(0, mirzobaltek::kParamResonance, 0.7);
            blocks[b].paramValue(0, mirzobaltek::kParamEnvMod, 0.7);
        }
        if (b % 16 == 0)
            blocks[b].paramValue(0, mirzobaltek::kParamCutoff,
                                 mirzobaltek::plainValue(cutoff, cutoffFor(b)));
        for (const Midi& m : line[b])
            blocks[b].midi(m.frame, m.status, m.key, m.velocity);
    }
    std::uint32_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(inst.process(kBlock, &blocks[next]));
        next = (next + 1) % kLineBlocks;
    }
    report(state);
}

void Lv2Line(benchmark::State& state) {
    lv2test::Binary binary;
    lv2test::Features::Offer offer;
    offer.maxBlock = kBlock;
    lv2test::Features features(offer);
    lv2test::Plugin plugin(binary, features, kRate);
    if (!plugin.ok()) {
        state.SkipWithError("no instance");
        return;
    }
    plugin.control(mirzobaltek::kParamResonance) = 70.0f;
    plugin.control(mirzobaltek::kParamEnvMod) = 70.0f;
    const auto line = lineBlocks();
    std::uint32_t next = 0;
    for (auto _ : state) {
        plugin.in.clear();
        for (const Midi& m : line[next])
            plugin.in.midi(m.frame, {m.status, m.key, m.velocity});
        plugin.control(mirzobaltek::kParamCutoff) = cutoffFor(next);
        plugin.prepareRun();
        plugin.runInstance(kBlock);
        next = (next + 1) % kLineBlocks;
    }
    report(state);
}

BENCHMARK(ClapLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(Lv2Line)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
