// The editor window's cost per frame on a real X server (run under Xvfb): a full paint copied to
// the window at scale 1 and 2, an idle tick, a tick while the header animates, rebuilding the
// cached static layer after a scale change, the sequencer view following a playing 128-step
// pattern, and a drag painted across the grid at the clock's pace.

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "gui/bank_fake.h"
#include "gui/core/sequencer/seq_geometry.h"
#include "gui/core/window/layout.h"
#include "gui/core/window/plugin_window.h"
#include "gui/gui_fakes.h"
#include "gui/instrument_window.h"
#include "params/param_table.h"
#include "pattern/generator.h"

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

// A whole frame: the static layer and the cached layers copied in, the ornament and the texts
// drawn, the frame copied to the window, and the server done with it (the round trip is part of
// it).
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

// Ticks the window once per iteration, after before(), each tick timed until the server is done
// with it; reports the percentiles and the share of one core at the 33 ms clock.
void timeTicks(benchmark::State& state, plugincore::PluginWindow& window,
               const std::function<void()>& before) {
    std::vector<double> ms;
    for (auto _ : state) {
        before();
        const auto t0 = Clock::now();
        window.tick();
        XSync(window.xDisplay(), False);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    reportPercentiles(state, ms);
    double sum = 0.0;
    for (const double m : ms)
        sum += m;
    state.counters["core_percent"] = 100.0 * sum / static_cast<double>(ms.size()) / 33.0;
}

// A note starts at every tick, so the ornament repaints the window each time: the editor's
// share of one core at the 33 ms clock.
void BM_AnimatingTick(benchmark::State& state) {
    Editor e(static_cast<double>(state.range(0)), false);
    if (!e.window) {
        state.SkipWithError("no X display");
        return;
    }
    timeTicks(state, *e.window, [&] { e.delegate.eventCounter++; });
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

// The editor over a real bank: a generated 128-step pattern on screen, the sequencer mode on.
struct SequencerEditor {
    gui_test::FakeDelegate delegate;
    gui_test::BankPatterns bank{delegate};
    gui_test::FakeHost host;
    std::unique_ptr<plugincore::PluginWindow> window;

    explicit SequencerEditor(double scale) {
        delegate.set(mirzobaltek::kParamSeqSteps, 128.0);
        delegate.set(mirzobaltek::kParamMode, 1.0);
        mirzobaltek::GenSettings g;
        g.length = 128;
        mirzobaltek::PatternSteps steps{};
        mirzobaltek::generatePattern(g, steps);
        bank.setPattern(0, steps);
        window = gui_bench::openEditor(delegate, bank, host, scale);
    }
};

// The playhead moves on at every tick, the hardest case for the view: each tick paints (the
// grid, the band, a page turn every 32 steps), as it would with a step per clock period.
void BM_SequencerPlaying(benchmark::State& state) {
    SequencerEditor e(static_cast<double>(state.range(0)));
    if (!e.window) {
        state.SkipWithError("no X display");
        return;
    }
    int step = 0;
    const std::uint64_t framesBefore = e.window->frames();
    timeTicks(state, *e.window, [&] {
        e.bank.play(0, step);
        step = (step + 1) % 128;
    });
    state.counters["paints_per_tick"] = static_cast<double>(e.window->frames() - framesBefore) /
                                        static_cast<double>(state.iterations());
}
BENCHMARK(BM_SequencerPlaying)
    ->ArgName("scale")
    ->Arg(1)
    ->Arg(2)
    ->Iterations(256)
    ->Unit(benchmark::kMillisecond);

// Sends the window a pointer event as the server would; x and y in window pixels.
void sendPointer(Display* d, Window w, int type, double x, double y, unsigned state) {
    XEvent ev{};
    ev.type = type;
    ev.xany.display = d;
    ev.xany.window = w;
    if (type == MotionNotify) {
        ev.xmotion.root = DefaultRootWindow(d);
        ev.xmotion.x = static_cast<int>(x);
        ev.xmotion.y = static_cast<int>(y);
        ev.xmotion.state = state;
        ev.xmotion.same_screen = True;
    } else {
        ev.xbutton.root = DefaultRootWindow(d);
        ev.xbutton.x = static_cast<int>(x);
        ev.xbutton.y = static_cast<int>(y);
        ev.xbutton.button = Button1;
        ev.xbutton.state = state;
        ev.xbutton.same_screen = True;
    }
    XSendEvent(d, w, False, NoEventMask, &ev);
}

// A slid phrase dragged along one row, back and forth across the 32 columns, with a few
// motions between two ticks as a moving hand sends them; the ticks come every 33 ms as the
// plug-in's clock sends them. Every tick must paint, and none may take longer than the period.
void BM_GridDrag(benchmark::State& state) {
    SequencerEditor e(1.0);
    if (!e.window) {
        state.SkipWithError("no X display");
        return;
    }
    const plugincore::Layout layout =
        plugincore::buildLayout(mirzobaltek::windowSpecFor(&e.bank, &e.host), false);
    const plugincore::SeqGrid g = plugincore::SeqGrid::make(layout.seqArea, 128, 128);
    const double y = g.noteRowTop(7) + 7.0;
    const auto column = [&](int c) { return g.columnX(c) + g.cw / 2.0; };
    Display* d = e.window->xDisplay();
    const Window w = e.window->xWindow();
    sendPointer(d, w, ButtonPress, column(0), y, 0);
    XSync(d, False);
    e.window->tick();

    std::vector<double> ms;
    int c = 0;
    int direction = 1;
    const std::uint64_t framesBefore = e.window->frames();
    const auto start = Clock::now();
    auto next = start;
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            if (c + direction < 0 || c + direction > 31) direction = -direction;
            c += direction;
            sendPointer(d, w, MotionNotify, column(c), y, Button1Mask);
        }
        XSync(d, False);
        const auto t0 = Clock::now();
        e.window->tick();
        XSync(d, False);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        next += std::chrono::milliseconds(33);
        std::this_thread::sleep_until(next);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    sendPointer(d, w, ButtonRelease, column(c), y, Button1Mask);
    XSync(d, False);
    e.window->tick();
    reportPercentiles(state, ms);
    state.counters["worst_ms"] = *std::max_element(ms.begin(), ms.end());
    state.counters["paints_per_second"] =
        static_cast<double>(e.window->frames() - framesBefore - 1) / seconds;
    state.counters["ticks_per_second"] = static_cast<double>(ms.size()) / seconds;
}
BENCHMARK(BM_GridDrag)->Iterations(150)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
