// The preset browser's cost on a real X server (run under Xvfb) with a large library: 30
// built-ins and 1000 user presets in 20 folders. Opening it (taking the list, finding the
// current preset's folder, a full frame copied to the window) and a tick that scrolls it by one
// row, both against the editor's 33 ms clock, at scale 1 and 2 (the argument).

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "gui/core/presets/preset_browser_view.h"
#include "gui_bench_support.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBuiltins = 30;
constexpr int kFolders = 20;
constexpr int kPerFolder = 50;

// A plug-in with a large preset library whose current preset lies deep in the last folder.
class LargeLibrary final : public gui_test::FakeDelegate {
public:
    LargeLibrary() {
        std::vector<plugincore::GuiPreset> list;
        for (int i = 0; i < kBuiltins; ++i)
            list.push_back({"Factory " + std::to_string(i), "A built-in sound.",
                            "factory_" + std::to_string(i), "", false, "Factory Presets"});
        for (int f = 0; f < kFolders; ++f) {
            char folder[32];
            std::snprintf(folder, sizeof(folder), "Folder %02d", f);
            for (int i = 0; i < kPerFolder; ++i) {
                char name[48];
                std::snprintf(name, sizeof(name), "Acid Line Number %03d", i);
                list.push_back(
                    {name, "", "", std::string("/presets/") + folder + "/" + name, true, folder});
            }
        }
        current_ = static_cast<int>(list.size()) - kPerFolder / 3;
        setPresets(std::move(list));
    }
    int guiCurrentPreset() override { return current_; }

private:
    int current_ = -1;
};

struct Editor {
    LargeLibrary delegate;
    gui_test::FakePatterns patterns;
    gui_test::FakeHost host;
    std::unique_ptr<plugincore::PluginWindow> window;
    plugincore::PresetBrowserView* browser = nullptr;

    explicit Editor(double scale) {
        window = gui_bench::openEditor(delegate, patterns, host, scale);
        if (window) browser = window->findView<plugincore::PresetBrowserView>();
    }
};

// From the press on the name box to the frame on the screen.
void BM_OpenBrowser(benchmark::State& state) {
    Editor e(static_cast<double>(state.range(0)));
    if (!e.browser) {
        state.SkipWithError("no X display");
        return;
    }
    std::vector<double> ms;
    for (auto _ : state) {
        e.browser->close();
        const auto t0 = Clock::now();
        e.browser->open();
        e.window->repaint();
        XSync(e.window->xDisplay(), False);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    gui_bench::reportPercentiles(state, ms);
}
BENCHMARK(BM_OpenBrowser)->Arg(1)->Arg(2)->Iterations(300)->Unit(benchmark::kMillisecond);

// One wheel step over the item grid of All (515 rows) and the tick that repaints it.
void BM_ScrollTick(benchmark::State& state) {
    Editor e(static_cast<double>(state.range(0)));
    if (!e.browser) {
        state.SkipWithError("no X display");
        return;
    }
    e.browser->open();
    // The wheel brings All back into the folder column, a press selects it.
    const plugincore::Rect column = e.browser->geometry().folderColumn();
    while (e.browser->folderScroll() > 0)
        e.browser->press({column.x + 5.0, column.y + 5.0, 4, 0, false});
    const plugincore::Rect all = e.browser->geometry().folderRow(0);
    e.browser->press({all.x + 5.0, all.y + 5.0, 1, 0, false});
    const plugincore::Rect cell = e.browser->geometry().itemCell(0, 0);
    int direction = 5;
    std::vector<double> ms;
    for (auto _ : state) {
        const int before = e.browser->scroll();
        e.browser->press({cell.x + 5.0, cell.y + 5.0, direction, 0, false});
        if (e.browser->scroll() == before) direction = direction == 5 ? 4 : 5;
        const auto t0 = Clock::now();
        e.window->tick();
        XSync(e.window->xDisplay(), False);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    gui_bench::reportPercentiles(state, ms);
}
BENCHMARK(BM_ScrollTick)->Arg(1)->Arg(2)->Iterations(600)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
