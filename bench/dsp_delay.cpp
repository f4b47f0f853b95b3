// Cost of DelayStage::process per stereo frame for each routing at 48 kHz, with a 375 ms time,
// 60 % feedback and full mix, in 256-frame host blocks.
#include "dsp/delay.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

using mirzobaltek::DelayStage;

constexpr std::uint32_t kBlock = 256;

void processRouting(benchmark::State& state) {
    DelayStage stage;
    stage.prepare(48000.0);
    stage.setParams(true, static_cast<std::int32_t>(state.range(0)), 0.375f, 0.6f, 1.0f, 1.3f);
    std::vector<float> source(kBlock);
    for (std::uint32_t i = 0; i < kBlock; ++i) {
        source[i] = 0.5f * std::sin(0.0144f * static_cast<float>(i));
    }
    std::vector<float> left(kBlock);
    std::vector<float> right(kBlock);
    for (auto _ : state) {
        left = source;
        right = source;
        stage.process(left.data(), right.data(), kBlock);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

} // namespace

BENCHMARK(processRouting)
    ->Arg(DelayStage::kMono)
    ->Arg(DelayStage::kStereo)
    ->Arg(DelayStage::kPingPong)
    ->ArgName("mode");

BENCHMARK_MAIN();
