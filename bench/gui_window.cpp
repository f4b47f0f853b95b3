// The editor window's cost per frame on a real X server (run under Xvfb): a full paint copied to
// the window at scale 1 and 2, an idle tick, a tick while the header animates, and rebuilding
// the cached static layer after a scale change.

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <chrono>
#include <memory>
#include <vector>

#include "gui_bench_support.h"

namespace {

using Clock = std::chrono::steady_clock;
using gui_bench::percentile;
using gui_bench::reportPercentiles;

struct Editor {
    gui_test::FakeDelegate delegate;
    gui_test::FakePatterns patterns;
    gui_test::FakeHost host;
    std::unique_ptr<plugincore::PluginWindow> window;

    Editor(double scale, bool advanced) {
        host.advancedOpen = advanced;
        window = gui_bench::openEditor(delegate, patterns, host, scale);
    }
};

// A whole frame: the static layer copied in, every control, the ornament and the texts drawn,
// the frame copied to the window, and the server done with it (the round trip is part of it).
void BM_PaintAndCopy(benchmark::State& state) {
    Editor e(static_cast<double>(state.range(0)), state.range(1) != 0);
    if (!e.window) {
        state.SkipWithError("no X display");
        return;
    }
    std::vector<double> ms;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        e.window->repaint();
        XSync(e.window->xDisplay(), False);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    reportPercentiles(state, ms);
}
BENCHMARK(BM_PaintAndCopy)
    ->ArgNames({"scale", "advanced"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);

// Nothing changed: the tick only looks. It must not wait for the server.
void BM_IdleTick(benchmark::State& state) {
    Editor e(1.0, false);
    if (!e.window) {
        state.SkipWithError("no X display");
        return;
    }
    Display* d = e.window->xDisplay();
    const unsigned long before = NextRequest(d);
    std::vector<double> us;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        e.window->tick();
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    state.counters["p50_us"] = percentile(us, 0.5);
    state.counters["requests_per_tick"] =
        static_cast<double>(NextRequest(d) - before) / static_cast<double>(us.size());
}
BENCHMARK(BM_IdleTick)->Iterations(5000)->Unit(benchmark::kMicrosecond);

// A note starts at every tick, so the ornament repaints the window each time: the editor's
// share of one core at the 33 ms clock.
void BM_AnimatingTick(benchmark::State& state) {
    Editor e(static_cast<double>(state.range(0)), false);
    if (!e.window) {
        state.SkipWithError("no X display");
        return;
    }
    std::vector<double> ms;
    for (auto _ : state) {
        e.delegate.eventCounter++;
        const auto t0 = Clock::now();
        e.window->tick();
        XSync(e.window->xDisplay(), False);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    reportPercentiles(state, ms);
    double sum = 0.0;
    for (const double m : ms)
        sum += m;
    state.counters["core_percent"] = 100.0 * sum / static_cast<double>(ms.size()) / 33.0;
}
BENCHMARK(BM_AnimatingTick)
    ->ArgName("scale")
    ->Arg(1)
    ->Arg(2)
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

// What a scale change costs: new surfaces and the static layer drawn again.
void BM_ScaleChange(benchmark::State& state) {
    Editor e(1.0, false);
    if (!e.window) {
        state.SkipWithError("no X display");
        return;
    }
    bool up = false;
    for (auto _ : state) {
        up = !up;
        e.window->setScale(up ? 1.01 : 1.0);
        e.window->repaint();
        XSync(e.window->xDisplay(), False);
    }
}
BENCHMARK(BM_ScaleChange)->Iterations(50)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
