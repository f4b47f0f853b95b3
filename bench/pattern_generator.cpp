#include "pattern/generator.h"

#include <benchmark/benchmark.h>

namespace {

// One press of "generate" with a full-length line; the seed moves each time so the work is not
// the same line over and over.
void generateFullPattern(benchmark::State& state) {
    mirzobaltek::GenSettings settings;
    settings.length = mirzobaltek::kStepCount;
    mirzobaltek::PatternSteps out{};
    for (auto _ : state) {
        mirzobaltek::generatePattern(settings, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        ++settings.seed;
    }
    state.SetItemsProcessed(state.iterations() * mirzobaltek::kStepCount);
}
BENCHMARK(generateFullPattern);

} // namespace

BENCHMARK_MAIN();
