// Cost of DriveStage::process per base-rate sample for each model at drive 0.5, 48 kHz, and of
// setParams (the normalisation scans) per model.
#include "dsp/drive.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

using mirzobaltek::DriveStage;

constexpr int kBlock = 4800;

std::vector<float> bassLine() {
    std::vector<float> v(kBlock);
    for (int i = 0; i < kBlock; ++i) {
        // A falling ramp at 110 Hz, roughly what the ladder hands the drive.
        const float phase = std::fmod(110.0f * static_cast<float>(i) / 48000.0f, 1.0f);
        v[static_cast<std::size_t>(i)] = 0.6f * (1.0f - 2.0f * phase);
    }
    return v;
}

void processModel(benchmark::State& state) {
    DriveStage stage;
    stage.prepare(48000.0);
    stage.setParams(static_cast<mirzobaltek::DriveModel>(state.range(0)), 0.5f, 0.0f, 1.0f);
    const std::vector<float> in = bassLine();
    std::vector<float> out(in.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < in.size(); ++i)
            out[i] = stage.process(in[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
}

void setParamsModel(benchmark::State& state) {
    DriveStage stage;
    stage.prepare(48000.0);
    const auto model = static_cast<mirzobaltek::DriveModel>(state.range(0));
    float drive = 0.5f;
    for (auto _ : state) {
        // Alternate the drive so every call renormalises.
        drive = drive == 0.5f ? 0.51f : 0.5f;
        stage.setParams(model, drive, 0.0f, 1.0f);
        benchmark::DoNotOptimize(stage.makeup);
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(processModel)->DenseRange(0, 9)->ArgName("model");
BENCHMARK(setParamsModel)->DenseRange(0, 9)->ArgName("model");

BENCHMARK_MAIN();
