// The process call while the built module plays a bass line from host notes ("MIDI" mode) at
// 48 kHz in 512-frame blocks: a 16th every 6000 samples, every third note accented, every fourth
// slid into the next, resonance and env mod at 70 %.
//
// MidiLine: cost per sample of the default sound (Soft Clip drive at 20 %). Its instruction count
// per sample is the figure to watch under callgrind:
//   valgrind --tool=callgrind --toggle-collect='*MirzoBaltekPlugin::process(*'
//       bench_integration_line --benchmark_filter=MidiLine
//   (instructions collected / 512 / 1500 process calls)
//
// DriveAutomation/model/bias: the same line with the drive model `model`, and with the drive
// (bias 0) or dist_bias (bias 1) changed at every 8-frame sub-block, the worst case for the drive
// stage's renormalisation. Reported:
//   plain_us       median cost of a block without the automation
//   automated_us   median cost of a block with it
//   automated_p90  the slowest tenth of the automated blocks starts here
//   ratio          automated_us / plain_us

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "host/test_host.h"

namespace {

constexpr double kRate = 48000.0;
constexpr uint32_t kBlock = 512;
constexpr uint32_t kStepSamples = 6000; // a 16th at 120 BPM
constexpr uint32_t kSteps = 32;         // four times the eight keys, then it repeats exactly
constexpr uint32_t kLineSamples = kSteps * kStepSamples;
constexpr uint32_t kLineBlocks = kLineSamples / kBlock;
static_assert(kLineSamples % kBlock == 0);

constexpr clap_id kResonance = 3, kEnvMod = 4, kDrive = 11, kDistType = 51, kDistBias = 53;

// The note events of the whole line, cut into blocks.
std::vector<mbtest::EventList> lineBlocks() {
    const int16_t keys[] = {33, 45, 36, 33, 40, 45, 31, 43};
    mbtest::EventList line;
    int16_t sounding = -1;
    for (uint32_t step = 0; step < kSteps; ++step) {
        const uint32_t at = step * kStepSamples;
        const int16_t key = keys[step % 8];
        const double velocity = step % 3 == 0 ? 1.0 : 0.6;
        // A slid step starts its note before the previous one ends, so the voice glides.
        const bool slid = step % 4 == 3;
        if (sounding >= 0 && !slid) line.noteOff(at, sounding);
        line.noteOn(at, key, velocity);
        if (sounding >= 0 && slid) line.noteOff(at, sounding);
        sounding = key;
    }
    std::vector<mbtest::EventList> blocks;
    for (uint32_t b = 0; b < kLineBlocks; ++b)
        blocks.push_back(line.slice(b * kBlock, kBlock));
    return blocks;
}

struct Player {
    mbtest::Module module;
    mbtest::Host host;
    mbtest::Instance inst{module, host};
    std::vector<mbtest::EventList> blocks = lineBlocks();
    uint32_t next = 0;

    bool start(int32_t model) {
        if (!inst.activate(kRate, 1, kBlock)) return false;
        const clap_plugin_t* plugin = inst.clapPlugin();
        mbtest::EventList setup;
        setup.paramValue(0, kResonance, 0.7);
        setup.paramValue(0, kEnvMod, 0.7);
        setup.paramValue(0, kDistType, model);
        inst.params()->flush(plugin, setup.clap(), nullptr);
        return plugin->start_processing(plugin);
    }
    // A slow triangle over the range of param (drive 0..1 or dist_bias -1..1), a new value at
    // every 8-frame sub-block, added to the line's events.
    void automate(clap_id param) {
        for (uint32_t b = 0; b < kLineBlocks; ++b) {
            for (uint32_t t = 0; t < kBlock; t += 8) {
                const double phase = static_cast<double>(b * kBlock + t) / kLineSamples;
                const double tri = 1.0 - std::fabs(2.0 * phase - 1.0);
                blocks[b].paramValue(t, param, param == kDrive ? tri : 2.0 * tri - 1.0);
            }
        }
    }
    clap_process_status play() {
        const mbtest::EventList& in = blocks[next];
        next = (next + 1) % kLineBlocks;
        return inst.process(kBlock, &in);
    }
};

void MidiLine(benchmark::State& state) {
    Player player;
    if (!player.start(0)) {
        state.SkipWithError("activation failed");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(player.play());
    const auto samples = static_cast<double>(state.iterations()) * kBlock;
    state.SetItemsProcessed(static_cast<int64_t>(samples));
    state.counters["ns_per_sample"] = benchmark::Counter(
        samples * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

double percentile(std::vector<double> v, double q) {
    const auto k = static_cast<std::ptrdiff_t>(q * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + k, v.end());
    return v[static_cast<std::size_t>(k)];
}

// Two instances play the same line in turn, one of them with the automation, so both see the
// same machine load.
void DriveAutomation(benchmark::State& state) {
    const auto model = static_cast<int32_t>(state.range(0));
    const clap_id param = state.range(1) == 0 ? kDrive : kDistBias;
    Player plain, automated;
    if (!plain.start(model) || !automated.start(model)) {
        state.SkipWithError("activation failed");
        return;
    }
    automated.automate(param);
    std::vector<double> plainUs, automatedUs;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(plain.play());
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(automated.play());
        const auto t2 = Clock::now();
        plainUs.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        automatedUs.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
    }
    if (plainUs.empty()) return;
    const double p = percentile(plainUs, 0.5);
    const double a = percentile(automatedUs, 0.5);
    state.counters["plain_us"] = p;
    state.counters["automated_us"] = a;
    state.counters["automated_p90"] = percentile(automatedUs, 0.9);
    state.counters["ratio"] = a / p;
}

} // namespace

// A whole number of passes over the line, so an instruction count covers it evenly.
BENCHMARK(MidiLine)->Iterations(4 * kLineBlocks);
BENCHMARK(DriveAutomation)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 9, 1), {0, 1}})
    ->ArgNames({"model", "bias"})
    ->Iterations(2 * kLineBlocks);

BENCHMARK_MAIN();
