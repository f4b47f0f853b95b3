// Cost of DelayStage::process per stereo frame for each routing at 48 kHz in 256-frame host
// blocks: plain echoes (a 375 ms time, 50 % feedback, short bass notes, the loop mostly below its
// knee) and a drone (130 % feedback, every clipper on its knee).
#include "dsp/delay.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

using mirzobaltek::DelayStage;

constexpr std::uint32_t kBlock = 256;

void runRouting(benchmark::State& state, float feedback) {
    DelayStage stage;
    stage.prepare(48000.0);
    stage.setParams(true, static_cast<mirzobaltek::DelayRouting>(state.range(0)), 0.375f, feedback,
                    0.5f, 1.3f);
    // Two seconds of 110 Hz notes, 125 ms on, 125 ms off, replayed block by block.
    std::vector<float> source(96000);
    for (std::size_t i = 0; i < source.size(); ++i) {
        const bool on = (i / 6000) % 2 == 0;
        source[i] = on ? 0.4f * std::sin(0.0144f * static_cast<float>(i)) : 0.0f;
    }
    std::vector<float> left(kBlock);
    std::vector<float> right(kBlock);
    std::size_t at = 0;
    for (auto _ : state) {
        for (std::uint32_t i = 0; i < kBlock; ++i)
            left[i] = right[i] = source[at + i];
        at = at + 2 * kBlock < source.size() ? at + kBlock : 0;
        stage.process(left.data(), right.data(), kBlock);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

void echoes(benchmark::State& state) {
    runRouting(state, 0.5f);
}
void drone(benchmark::State& state) {
    runRouting(state, 1.3f);
}

} // namespace

// mode: 0 Mono, 1 Stereo, 2 Ping-Pong.
BENCHMARK(echoes)->DenseRange(0, mirzobaltek::kDelayRoutingCount - 1)->ArgName("mode");
BENCHMARK(drone)->DenseRange(0, mirzobaltek::kDelayRoutingCount - 1)->ArgName("mode");

BENCHMARK_MAIN();
