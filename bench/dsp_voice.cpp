// Cost of the voice per sample at 48 kHz, playing a bass line: a note every 16th at 120 BPM,
// every third one accented, every fourth one slid into the next, rendered in host-sized blocks.
#include "dsp/acid_engine.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include <xmmintrin.h>

namespace {

using mirzobaltek::AcidEngine;
using mirzobaltek::EngineParams;

constexpr double kRate = 48000.0;
constexpr std::uint32_t kBlock = 128;
constexpr std::uint32_t kStepSamples = 6000; // a 16th at 120 BPM

// automate: every block moves cutoff, volume, drive and drive mix a little, as host automation
// does, so the voice's ramps and the drive's crossfades never come to rest.
void playLine(benchmark::State& state, const EngineParams& params, bool vibrato = false,
              bool automate = false) {
    // The plug-in renders with flush-to-zero and denormals-are-zero set; so does this.
    _mm_setcsr(_mm_getcsr() | 0x8040);
    AcidEngine engine;
    engine.prepare(kRate, kBlock);
    engine.setParams(params);
    std::array<float, kBlock> left{}, right{};
    const std::int16_t keys[] = {33, 45, 36, 33, 40, 45, 31, 43};
    std::uint32_t untilStep = 0, step = 0;
    std::int16_t sounding = -1;
    EngineParams moving = params;
    std::uint32_t block = 0;
    for (auto _ : state) {
        if (automate) {
            const float t = static_cast<float>(++block % 64) / 64.0f;
            moving.cutoffHz = params.cutoffHz * (1.0f + t);
            moving.volumeGain = params.volumeGain * (1.0f - 0.5f * t);
            moving.drive = params.drive + 0.3f * t;
            moving.distMix = 1.0f - 0.5f * t;
            engine.setParams(moving);
        }
        if (untilStep < kBlock) {
            const std::int16_t key = keys[step % 8];
            // A slid step starts its note before the previous one ends, so the voice glides.
            const bool slid = step % 4 == 3;
            if (sounding >= 0 && !slid) engine.noteOff(0, 0, sounding, -1);
            engine.noteOnStep(key, step % 3 == 0, vibrato);
            if (sounding >= 0 && slid) engine.noteOff(0, 0, sounding, -1);
            sounding = key;
            ++step;
            untilStep += kStepSamples;
        }
        untilStep -= kBlock;
        engine.process(left.data(), right.data(), kBlock);
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    const auto samples = static_cast<double>(state.iterations()) * kBlock;
    state.SetItemsProcessed(static_cast<std::int64_t>(samples));
    state.counters["ns_per_sample"] = benchmark::Counter(
        samples * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_VoiceDefault(benchmark::State& state) {
    playLine(state, EngineParams{});
}

void BM_VoiceFilterFm(benchmark::State& state) {
    EngineParams p;
    p.filterFm = 0.5f;
    playLine(state, p);
}

void BM_VoiceSquareVibratoDrift(benchmark::State& state) {
    EngineParams p;
    p.waveform = mirzobaltek::Waveform::Square;
    p.drift = 0.5f;
    p.vibDelaySec = 0.0f;
    playLine(state, p, true);
}

void BM_VoiceAutomated(benchmark::State& state) {
    playLine(state, EngineParams{}, false, true);
}

} // namespace

BENCHMARK(BM_VoiceDefault);
BENCHMARK(BM_VoiceAutomated);
BENCHMARK(BM_VoiceFilterFm);
BENCHMARK(BM_VoiceSquareVibratoDrift);

BENCHMARK_MAIN();
