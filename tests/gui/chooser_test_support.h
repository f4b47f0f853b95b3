#pragma once

// Stand-in dialog programs and a patient caller for the file chooser tests.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gui/core/desktop/filedialog.h"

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

// Why the real zenity cannot be driven by xdotool here, "" when it can; skip tells that the lack
// is allowed (MB_NO_X set on a machine without X).
inline std::string desktopMissing(bool& skip) {
    skip = false;
    if (std::getenv("DISPLAY") == nullptr || *std::getenv("DISPLAY") == '\0') {
        skip = std::getenv("MB_NO_X") != nullptr;
        return skip ? "MB_NO_X is set"
                    : "DISPLAY is not set: this test needs an X server (set MB_NO_X to skip it)";
    }
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) return "xdotool is missing";
    if (plugincore::chooser() != "zenity") return "the zenity package is not installed";
    return {};
}

// The xdotool command that waits for the window titled title and names it.
inline std::string dialogSearch(const std::string& title) {
    return "xdotool search --sync --limit 1 --name " + plugincore::quote(title);
}

// Types path into the real dialog titled title and presses Return, as a user would, until
// answered reports that the answer arrived; false when it has not within a minute. answered is
// given how long to wait for it after each try.
inline bool chooseInDialog(const std::string& title, const std::string& path,
                           const std::function<bool(std::chrono::seconds)>& answered) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        // Keys go through XTEST to the focused window (GTK ignores keys sent to a window
        // directly, which is what xdotool does after a search in the same command). They are
        // typed again on each try: another client may have taken the focus, or GTK may not have
        // been ready for keys the first time.
        if (std::system(
                ("timeout 15 " + dialogSearch(title) + " windowfocus --sync >/dev/null 2>&1")
                    .c_str()) == 0) {
            // Alt+Home leaves the "Recent" view, where a folder dialog keeps its OK button off.
            // type takes every argument after it as text, so each step is its own call; the
            // pause lets the location bar's completion settle, and Delete drops what it added
            // (the name of a lone sub-folder), which Return would otherwise take.
            std::system(("timeout 15 xdotool key alt+Home && sleep 0.3 && timeout 15 xdotool key "
                         "ctrl+l ctrl+a && timeout 15 xdotool type --delay 5 " +
                         plugincore::quote(path) +
                         " && sleep 0.5 && timeout 15 xdotool key Delete && timeout 15 xdotool key "
                         "Return")
                            .c_str());
        }
        if (answered(std::chrono::seconds(2))) return true;
    }
    return false;
}

// Waits until no window titled title is left (the server drops a dead client's windows once it
// notices the closed connection); false after ten seconds.
inline bool dialogGone(const std::string& title) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (std::system(("xdotool search --name " + plugincore::quote(title) + " >/dev/null 2>&1")
                            .c_str()) != 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

} // namespace chooser_test
