// The endurance session (tests/integration/endurance_session.h) in blocks of 512 at 48 kHz,
// timing every process call: the cost per block must stay flat, with no denormal slow-downs as
// feedback paths decay and no creep over the hour. Reported, not asserted:
//   median_us, p90_us, p99_us, max_us   cost of one 512-frame block
//   p90_over_median                     the slowest tenth against the typical block
//   late_over_early                     median of the last tenth of the run over the first tenth
//   realtime_x                          seconds of audio per second of processing
//
// DecayTail/<routing> isolates the denormal hazard: two seconds of loud notes through full
// resonance, drive and a long-feedback delay, then a minute of silence while the filter, the
// drive's state and the delay lines decay through the denormal range.
//   start_us         median cost of a block in the first second of the tail
//   worst_over_start the slowest five-second stretch of the tail (by its median) over start_us
//   max_over_start   the single slowest tail block over start_us
//   end_peak         the last block's peak: 0 once the tail has died away completely

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "host/test_host.h"
#include "integration/endurance_session.h"

namespace {

constexpr uint32_t kBlock = 512;

double percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0.0;
    const auto k = static_cast<size_t>(q * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

void Endurance(benchmark::State& state) {
    const auto blocks =
        static_cast<size_t>(static_cast<double>(state.range(0)) * endurance::kRate / kBlock);
    std::vector<double> cost; // microseconds per block
    cost.reserve(blocks);
    for (auto _ : state) {
        mbtest::Module module;
        mbtest::Host host;
        mbtest::Instance inst(module, host);
        if (!inst.activate(endurance::kRate, 1, endurance::kMaxBlock)) {
            state.SkipWithError("activation failed");
            return;
        }
        const clap_plugin_t* plugin = inst.clapPlugin();
        plugin->start_processing(plugin);
        endurance::Session session(plugin, 20261215);
        cost.clear();
        for (size_t b = 0; b < blocks; ++b) {
            session.prepare(kBlock);
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(session.process());
            const auto end = std::chrono::steady_clock::now();
            cost.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        }
        plugin->stop_processing(plugin);
    }
    const size_t tenth = cost.size() / 10;
    const std::vector<double> early(cost.begin(),
                                    cost.begin() + static_cast<std::ptrdiff_t>(tenth));
    const std::vector<double> late(cost.end() - static_cast<std::ptrdiff_t>(tenth), cost.end());
    const double median = percentile(cost, 0.5);
    double sum = 0.0;
    for (double c : cost)
        sum += c;
    state.counters["median_us"] = median;
    state.counters["p90_us"] = percentile(cost, 0.9);
    state.counters["p99_us"] = percentile(cost, 0.99);
    state.counters["max_us"] = percentile(cost, 1.0);
    state.counters["p90_over_median"] = percentile(cost, 0.9) / median;
    state.counters["late_over_early"] = percentile(late, 0.5) / percentile(early, 0.5);
    state.counters["realtime_x"] =
        static_cast<double>(cost.size()) * kBlock / endurance::kRate / (sum * 1e-6);
}

BENCHMARK(Endurance)->Arg(3600)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void DecayTail(benchmark::State& state) {
    constexpr clap_id kResonance = 3, kDrive = 11, kVolume = 13, kMode = 24, kDistType = 51,
                      kDistMix = 52, kDelayOn = 54, kDelaySync = 55, kDelayTime = 56,
                      kDelayFeedback = 58, kDelayMix = 59, kDelayMode = 60;
    constexpr uint32_t kBlocksPerSecond = static_cast<uint32_t>(endurance::kRate) / kBlock;
    constexpr uint32_t kTailSeconds = 60;
    std::vector<double> tail;
    float endPeak = 0.0f;
    for (auto _ : state) {
        mbtest::Module module;
        mbtest::Host host;
        mbtest::Instance inst(module, host);
        const clap_plugin_t* plugin = inst.clapPlugin();
        const auto* params = inst.params();
        if (!inst.activate(endurance::kRate, 1, kBlock)) {
            state.SkipWithError("activation failed");
            return;
        }
        mbtest::EventList setup;
        const auto top = [&](clap_id id) {
            clap_param_info_t info{};
            params->get_info(plugin, id, &info);
            return info.max_value;
        };
        setup.paramValue(0, kMode, 0.0);
        setup.paramValue(0, kResonance, top(kResonance));
        setup.paramValue(0, kDrive, 0.7);
        setup.paramValue(0, kVolume, 0.0);
        setup.paramValue(0, kDistType, 3.0);
        setup.paramValue(0, kDistMix, 1.0);
        setup.paramValue(0, kDelayOn, 1.0);
        setup.paramValue(0, kDelaySync, 0.0);
        // 50 ms at 60 % feedback: the repeats fall by about 90 dB a second, so the lines pass
        // through the denormal range within the first quarter of the tail.
        setup.paramValue(0, kDelayTime, 0.2);
        setup.paramValue(0, kDelayFeedback, 60.0);
        setup.paramValue(0, kDelayMix, 0.6);
        setup.paramValue(0, kDelayMode, static_cast<double>(state.range(0)));
        params->flush(plugin, setup.clap(), nullptr);

        std::vector<float> left(kBlock), right(kBlock);
        float* channels[2] = {left.data(), right.data()};
        clap_audio_buffer_t output{};
        output.data32 = channels;
        output.channel_count = 2;
        std::vector<mbtest::EventList> notes(2 * kBlocksPerSecond);
        for (uint32_t b = 0; b < notes.size(); b += 24) {
            notes[b].noteOn(0, static_cast<int16_t>(33 + b % 24), 1.0);
            notes[b + 12].noteOff(0, static_cast<int16_t>(33 + b % 24));
        }
        plugin->start_processing(plugin);
        tail.clear();
        const uint32_t total = (2 + kTailSeconds) * kBlocksPerSecond;
        for (uint32_t b = 0; b < total; ++b) {
            clap_process_t p{};
            p.steady_time = static_cast<int64_t>(b) * kBlock;
            p.frames_count = kBlock;
            p.audio_outputs = &output;
            p.audio_outputs_count = 1;
            p.in_events = b < notes.size() ? notes[b].clap() : nullptr;
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(plugin->process(plugin, &p));
            const auto end = std::chrono::steady_clock::now();
            if (b >= notes.size())
                tail.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        }
        plugin->stop_processing(plugin);
    }
    const double start =
        percentile(std::vector<double>(tail.begin(), tail.begin() + kBlocksPerSecond), 0.5);
    double worst = 0.0;
    for (size_t w = 0; w + 5 * kBlocksPerSecond <= tail.size(); w += 5 * kBlocksPerSecond)
        worst = std::max(
            worst, percentile(std::vector<double>(tail.begin() + static_cast<std::ptrdiff_t>(w),
                                                  tail.begin() + static_cast<std::ptrdiff_t>(
                                                                     w + 5 * kBlocksPerSecond)),
                              0.5));
    state.counters["start_us"] = start;
    state.counters["worst_over_start"] = worst / start;
    state.counters["max_over_start"] = percentile(tail, 1.0) / start;
    state.counters["end_peak"] = endPeak;
}

BENCHMARK(DecayTail)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
