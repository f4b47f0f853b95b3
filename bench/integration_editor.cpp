// The editor opened through the built module the way a host opens it (gui create, embedded into
// a window of the host's, shown, ticked by the host's 33 ms timer) on a real X server: run it
// under Xvfb.
//
// PlayingTick: the sequencer plays a generated pattern at 500 BPM, so a 16th step (30 ms) is
// shorter than the clock period and the playhead, the note display and the header ornament
// change at every tick. Between two ticks the host renders 33 ms of audio. Reported:
//   cpu_us_p50, cpu_us_p95   the tick's CPU time on the calling thread
//   core_percent             the ticks' CPU time per second of ticks, in % of one core
//   wall_ms_p95              the tick's wall time (the X server does its share meanwhile)
// IdleTick: nothing changes; the median tick, which must not wait for the X server.
// CloseWithClockThread: gui destroy of a host without timer support, at a random point of the
// clock's 33 ms sleep: how long the host's main thread waits for the clock thread to end.

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "host/host_window.h"
#include "host/test_host.h"
#include "params/param_choices.h"
#include "params/param_ids.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace mirzobaltek;

constexpr double kRate = 48000.0;
constexpr uint32_t kTickFrames = 1584; // 33 ms at 48 kHz
constexpr uint32_t kBlock = 528;

double percentile(std::vector<double> samples, double p) {
    if (samples.empty()) return 0.0;
    std::sort(samples.begin(), samples.end());
    const auto i = static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1) + 0.5);
    return samples[i];
}

double threadCpuMicros() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// A host with the module's editor open in a window of its own.
struct OpenEditor {
    mbtest::Module module;
    mbtest::Host host;
    std::unique_ptr<mbtest::Instance> inst;
    mbtest::HostWindow parent{1440, 765};
    clap_id timer = CLAP_INVALID_ID;

    explicit OpenEditor(bool timers = true) {
        host.offerTimerSupport = timers;
        inst = std::make_unique<mbtest::Instance>(module, host);
        inst->activate(kRate, 1, kBlock);
    }

    bool open() {
        if (!parent.ok() || !inst->guiCreate() || !inst->guiSetParent(parent.id()) ||
            !inst->guiShow())
            return false;
        timer = host.timers.empty() ? CLAP_INVALID_ID : *host.timers.begin();
        // Mapped, exposed and painted once.
        for (int i = 0; i < 3; ++i) {
            parent.sync();
            tick();
        }
        return true;
    }

    void tick() { inst->onTimer(timer); }

    void set(clap_id id, double value) {
        mbtest::EventList ev;
        ev.paramValue(0, id, value);
        inst->params()->flush(inst->clapPlugin(), ev.clap(), nullptr);
    }
};

void BM_PlayingTick(benchmark::State& state) {
    OpenEditor e;
    if (!e.open()) {
        state.SkipWithError("no X display");
        return;
    }
    e.set(kParamMode, static_cast<double>(PlayMode::Sequencer));
    e.inst->patternAccess()->seqGenerateNew();
    mbtest::Transport transport;
    transport.tempo = 500.0;
    transport.playing = true;
    std::vector<double> cpu, wall;
    for (auto _ : state) {
        state.PauseTiming();
        for (uint32_t done = 0; done < kTickFrames; done += kBlock) {
            e.inst->process(kBlock, nullptr, nullptr, &transport);
            transport.advance(kBlock, kRate);
        }
        state.ResumeTiming();
        const double c0 = threadCpuMicros();
        const auto t0 = Clock::now();
        e.tick();
        wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        cpu.push_back(threadCpuMicros() - c0);
    }
    double sum = 0.0;
    for (const double c : cpu)
        sum += c;
    state.counters["cpu_us_p50"] = percentile(cpu, 0.5);
    state.counters["cpu_us_p95"] = percentile(cpu, 0.95);
    state.counters["core_percent"] = 100.0 * sum / (static_cast<double>(cpu.size()) * 33000.0);
    state.counters["wall_ms_p95"] = percentile(wall, 0.95);
}
BENCHMARK(BM_PlayingTick)->Iterations(300)->Unit(benchmark::kMicrosecond);

void BM_IdleTick(benchmark::State& state) {
    OpenEditor e;
    if (!e.open()) {
        state.SkipWithError("no X display");
        return;
    }
    std::vector<double> us;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        e.tick();
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    state.counters["p50_us"] = percentile(us, 0.5);
    state.counters["p95_us"] = percentile(us, 0.95);
}
BENCHMARK(BM_IdleTick)->Iterations(3000)->Unit(benchmark::kMicrosecond);

void BM_CloseWithClockThread(benchmark::State& state) {
    OpenEditor e(false);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> wait(1, 33);
    std::vector<double> ms;
    for (auto _ : state) {
        state.PauseTiming();
        if (!e.open()) {
            state.SkipWithError("no X display");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(wait(rng)));
        state.ResumeTiming();
        const auto t0 = Clock::now();
        e.inst->guiDestroy();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    state.counters["p50_ms"] = percentile(ms, 0.5);
    state.counters["max_ms"] = percentile(ms, 1.0);
}
BENCHMARK(BM_CloseWithClockThread)->Iterations(40)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
