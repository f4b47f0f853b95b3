/*
 * Writes a temporary folder of 1000 preset files once per process, through a function-local
 * static, and times two reads of it: building the preset list from the whole folder, and loading
 * the last file written with its values and pattern. The folder is built at the first call to
 * folder(), before either timed loop starts, and is removed when the static is destroyed at exit.
 */
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <benchmark/benchmark.h>

#include "params/param_table.h"
#include "pattern/pattern.h"
#include "presets/core/preset_text.h"
#include "presets/instrument_presets.h"
#include "presets/library.h"

namespace {

namespace fs = std::filesystem;

// A user preset folder as a save leaves it: 1000 files of every parameter and a bank whose first
// pattern holds the default line, spread over 20 folders.
class PresetFolder {
public:
    PresetFolder() {
        std::string pattern = (fs::temp_directory_path() / "mb-bench-presets-XXXXXX").string();
        // root is set only when mkdtemp succeeds, so the destructor removes nothing otherwise.
        if (::mkdtemp(pattern.data()) != nullptr) root = pattern;
        plugincore::PresetData preset;
        for (const plugincore::ParamDesc& desc : mirzobaltek::kParams)
            preset.values.push_back({desc.id, desc.defaultValue});
        mirzobaltek::PatternData bank;
        // Both flags are set so the saved files carry steps and chain along with the values.
        bank.hasSteps = bank.hasChain = true;
        mirzobaltek::defaultBank(bank.bank);
        for (int i = 0; i < kFiles; ++i) {
            preset.name = "Line " + std::to_string(i);
            // i modulo 20 gives each folder 50 files; the last pass, i = 999, leaves path at
            // Folder19/line999.mirzobaltek.
            path = root + "/Folder" + std::to_string(i % kFolders) + "/line" + std::to_string(i) +
                   ".mirzobaltek";
            std::string error;
            plugincore::writePresetFile(path, mirzobaltek::formatPreset(preset, &bank), error);
        }
    }
    ~PresetFolder() {
        std::error_code ec;
        if (!root.empty()) fs::remove_all(root, ec);
    }

    static constexpr int kFiles = 1000;
    static constexpr int kFolders = 20;
    std::string root;
    std::string path; // the last file written
};

PresetFolder& folder() {
    static PresetFolder f;
    return f;
}

void buildListOfThousandUserPresets(benchmark::State& state) {
    const std::string& dir = folder().root;
    for (auto _ : state) {
        std::vector<plugincore::GuiPreset> list = mirzobaltek::buildPresetList(dir);
        benchmark::DoNotOptimize(list.data());
        // The list is expected to hold 30 entries besides the 1000 user files.
        if (list.size() != 30 + PresetFolder::kFiles) state.SkipWithError("files missing");
    }
}
BENCHMARK(buildListOfThousandUserPresets)->Unit(benchmark::kMillisecond);

// What a load reads: one saved file, values and pattern section.
void loadOnePresetWithPattern(benchmark::State& state) {
    const std::string& path = folder().path;
    for (auto _ : state) {
        plugincore::PresetData preset;
        mirzobaltek::PatternData pattern;
        std::string error;
        const bool ok =
            mirzobaltek::readPresetLocation(0, path.c_str(), nullptr, preset, pattern, error);
        benchmark::DoNotOptimize(pattern.bank.data());
        if (!ok || !pattern.hasSteps) state.SkipWithError("load failed");
    }
}
BENCHMARK(loadOnePresetWithPattern)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
