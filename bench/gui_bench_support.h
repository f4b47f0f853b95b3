#pragma once

// What the editor benchmarks share: a shown window over the stand-in plug-in, and the
// percentiles of per-frame times.

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "gui/core/window/plugin_window.h"
#include "gui/gui_fakes.h"
#include "gui/instrument_window.h"

namespace gui_bench {

// The instrument's editor for delegate, shown at scale and ticked until it has painted; null
// without an X display.
inline std::unique_ptr<plugincore::PluginWindow> openEditor(plugincore::GuiDelegate& delegate,
                                                            plugincore::PatternAccess& patterns,
                                                            plugincore::WindowHost& host,
                                                            double scale = 1.0) {
    std::unique_ptr<plugincore::PluginWindow> window(
        dynamic_cast<plugincore::PluginWindow*>(mirzobaltek::createGui(delegate, patterns, host)));
    if (!window) return window;
    window->setScale(scale);
    window->show();
    for (int i = 0; i < 3; ++i) {
        XSync(window->xDisplay(), False);
        window->tick();
    }
    return window;
}

// Milliseconds at the given fraction of the sorted samples.
inline double percentile(std::vector<double> samples, double p) {
    if (samples.empty()) return 0.0;
    std::sort(samples.begin(), samples.end());
    const auto i = static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1) + 0.5);
    return samples[i];
}

inline void reportPercentiles(benchmark::State& state, const std::vector<double>& ms) {
    state.counters["p50_ms"] = percentile(ms, 0.5);
    state.counters["p95_ms"] = percentile(ms, 0.95);
}

} // namespace gui_bench
