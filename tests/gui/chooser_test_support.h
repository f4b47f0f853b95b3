#pragma once

// Stand-in dialog programs and a patient caller for the file chooser tests.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gui/core/filedialog.h"

namespace chooser_test {

namespace fs = std::filesystem;

inline void writeFile(const fs::path& path, const std::string& text, fs::perms perms) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, perms);
}

// A stand-in dialog program: records its arguments NUL-separated in <dir>/<name>.args and
// prints reply. It uses shell built-ins only, so it runs with any PATH.
inline void writeStandIn(const fs::path& dir, const std::string& name, const std::string& reply) {
    const std::string script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" +
                               (dir / (name + ".args")).string() + "'\nprintf '%s' '" + reply +
                               "'\n";
    writeFile(dir / name, script, fs::perms::owner_all);
}

inline std::optional<std::vector<std::string>> recordedArgs(const fs::path& dir,
                                                            const std::string& name) {
    std::ifstream in(dir / (name + ".args"), std::ios::binary);
    if (!in) return std::nullopt;
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    size_t start = 0;
    for (size_t nul = all.find('\0'); nul != std::string::npos; nul = all.find('\0', start)) {
        args.push_back(all.substr(start, nul - start));
        start = nul + 1;
    }
    return args;
}

// Polls run the way the editor's tick does, pausing between polls here in the test, until it
// answers or the limit passes (nullopt then, and the run is left running).
inline std::optional<std::string>
waitForAnswer(plugincore::ChooserRun& run, std::chrono::seconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        if (auto answer = run.poll()) return answer;
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Runs command to its end and returns its answer; "<did not start>" or "<did not end>" when
// it could not be started or did not end within the limit.
inline std::string answerOf(const std::string& command) {
    plugincore::ChooserRun run;
    if (!run.start(command)) return "<did not start>";
    return waitForAnswer(run).value_or("<did not end>");
}

} // namespace chooser_test
