#include "gui/filedialog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "presets/preset_test_support.h"

namespace fs = std::filesystem;
using mirzobaltek::quote;
using mirzobaltek::runChooser;
using presets_test::ScopedEnv;
using presets_test::TempDir;

namespace {

void writeFile(const fs::path& path, const std::string& text, fs::perms perms) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, perms);
}

// A stand-in dialog program: records its arguments NUL-separated in <dir>/<name>.args and
// prints reply. It uses shell built-ins only, so it runs with any PATH.
void writeStandIn(const fs::path& dir, const std::string& name, const std::string& reply) {
    const std::string script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" +
                               (dir / (name + ".args")).string() + "'\nprintf '%s' '" + reply +
                               "'\n";
    writeFile(dir / name, script, fs::perms::owner_all);
}

std::optional<std::vector<std::string>> recordedArgs(const fs::path& dir, const std::string& name) {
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

enum class Dialog { Open, Save, Folder };

std::string commandFor(Dialog dialog, const std::string& program, const std::string& title,
                       const std::string& path, const std::string& label, const std::string& ext) {
    switch (dialog) {
    case Dialog::Open:
        return mirzobaltek::openFileCommand(program, title, label, ext);
    case Dialog::Save:
        return mirzobaltek::saveFileCommand(program, title, path, label, ext);
    case Dialog::Folder:
        return mirzobaltek::openFolderCommand(program, title);
    }
    return "";
}

// The argument vector each dialog program must receive.
std::vector<std::string> expectedArgs(Dialog dialog, const std::string& program,
                                      const std::string& title, const std::string& path,
                                      const std::string& label, const std::string& ext) {
    if (program == "zenity") {
        switch (dialog) {
        case Dialog::Open:
            return {"--file-selection", "--title=" + title,
                    "--file-filter=" + label + " | *." + ext, "--file-filter=All files | *"};
        case Dialog::Save:
            return {"--file-selection",    "--save",
                    "--confirm-overwrite", "--title=" + title,
                    "--filename=" + path,  "--file-filter=" + label + " | *." + ext};
        case Dialog::Folder:
            return {"--file-selection", "--directory", "--title=" + title};
        }
    }
    switch (dialog) {
    case Dialog::Open:
        return {"--title", title, "--getopenfilename", ".", "*." + ext + "|" + label};
    case Dialog::Save:
        return {"--title", title, "--getsavefilename", path, "*." + ext + "|" + label};
    case Dialog::Folder:
        return {"--title", title, "--getexistingdirectory", "."};
    }
    return {};
}

} // namespace

TEST(FileDialogQuote, MakesOneLiteralShellWord) {
    const struct {
        std::string text;
        std::string word;
    } cases[] = {
        {"", "''"},
        {"plain", "'plain'"},
        {"the user's patterns", "'the user'\\''s patterns'"},
        {"''", "''\\'''\\'''"},
        {"$(id) `id` \\ \" \n x", "'$(id) `id` \\ \" \n x'"},
        {"caf\xc3\xa9 \xff", "'caf\xc3\xa9 \xff'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quote(c.text), c.word) << c.text;
}

TEST(FileDialogQuote, ShellReadsTheWordBackUnchanged) {
    TempDir dir;
    const std::string canary = dir / "ran";
    const std::string texts[] = {
        "it's",
        "$(touch " + canary + ")",
        "`touch " + canary + "`",
        "a'; touch " + canary + "; echo '",
        "two\nlines\tand \\ \"quotes\"",
        "\xc3\xa9\x01\x7f",
    };
    for (const auto& text : texts) {
        EXPECT_EQ(runChooser("printf '%s' " + quote(text)), text);
        EXPECT_FALSE(fs::exists(canary)) << "ran a command hidden in: " << text;
    }
}

TEST(FileDialogChooser, WalksPathEntries) {
    TempDir dir;
    const fs::path z = dir / "z", k = dir / "k", plain = dir / "plain", folder = dir / "folder";
    writeStandIn(z, "zenity", "");
    writeStandIn(k, "kdialog", "");
    writeFile(plain / "zenity", "#!/bin/sh\n", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directories(folder / "zenity");
    const std::string Z = z.string(), K = k.string();

    const struct {
        std::optional<std::string> path;
        std::string expected;
    } cases[] = {
        {std::nullopt, ""},
        {"", ""},
        {":", ""},
        {":::", ""},
        {Z, "zenity"},
        {K, "kdialog"},
        {K + ":" + Z, "zenity"},
        {Z + ":" + K, "zenity"},
        {"::" + K + ":", "kdialog"},
        {K + "::", "kdialog"},
        {plain.string(), ""},
        {plain.string() + ":" + K, "kdialog"},
        {folder.string() + ":" + K, "kdialog"},
        {dir / "missing" + ":" + Z, "zenity"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mirzobaltek::findChooser(c.path ? c.path->c_str() : nullptr), c.expected)
            << (c.path ? "PATH=" + *c.path : std::string("PATH unset"));
    }
}

TEST(FileDialogCommands, ExactCommandLines) {
    const struct {
        std::string program;
        Dialog dialog;
        std::string title;
        std::string command;
    } cases[] = {
        {"zenity", Dialog::Open, "Import a pattern",
         "zenity --file-selection --title='Import a pattern' --file-filter='Pattern file | *.pat' "
         "--file-filter='All files | *' 2>/dev/null"},
        {"zenity", Dialog::Save, "Export preset pack",
         "zenity --file-selection --save --confirm-overwrite --title='Export preset pack' "
         "--filename='/home/u/My.pat' --file-filter='Pattern file | *.pat' 2>/dev/null"},
        {"zenity", Dialog::Folder, "Import a folder of patterns",
         "zenity --file-selection --directory --title='Import a folder of patterns' 2>/dev/null"},
        {"kdialog", Dialog::Open, "Import a pattern",
         "kdialog --title 'Import a pattern' --getopenfilename . '*.pat|Pattern file' "
         "2>/dev/null"},
        {"kdialog", Dialog::Save, "Export preset pack",
         "kdialog --title 'Export preset pack' --getsavefilename '/home/u/My.pat' "
         "'*.pat|Pattern file' 2>/dev/null"},
        {"kdialog", Dialog::Folder, "Import a folder of patterns",
         "kdialog --title 'Import a folder of patterns' --getexistingdirectory . 2>/dev/null"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(commandFor(c.dialog, c.program, c.title, "/home/u/My.pat", "Pattern file", "pat"),
                  c.command);
    }
}

TEST(FileDialogCommands, HostileTextArrivesAsSingleLiteralArguments) {
    TempDir dir;
    const fs::path bin = dir / "bin";
    const std::string canary = dir / "ran";
    const std::string reply = "/tmp/some dir/my pattern.pat\n";
    writeStandIn(bin, "zenity", reply);
    writeStandIn(bin, "kdialog", reply);
    ScopedEnv path("PATH", bin.string() + ":/usr/bin:/bin");

    const std::string title =
        "the user's patterns $(touch " + canary + ") `touch " + canary + "`\nsecond line";
    const std::string defaultPath = "/tmp/it's here/$(touch " + canary + ")\n.pack";
    const std::string label = "Pattern 'file' ; touch " + canary;
    const std::string ext = "pa't";

    for (const std::string program : {"zenity", "kdialog"}) {
        for (const Dialog dialog : {Dialog::Open, Dialog::Save, Dialog::Folder}) {
            SCOPED_TRACE(program + " dialog " + std::to_string(static_cast<int>(dialog)));
            fs::remove(bin / (program + ".args"));
            const std::string result =
                runChooser(commandFor(dialog, program, title, defaultPath, label, ext));
            EXPECT_EQ(result, "/tmp/some dir/my pattern.pat");
            EXPECT_EQ(recordedArgs(bin, program),
                      expectedArgs(dialog, program, title, defaultPath, label, ext));
            EXPECT_FALSE(fs::exists(canary));
        }
    }
}

TEST(FileDialogRun, ReturnsWhatTheProgramPrinted) {
    const struct {
        std::string command;
        std::string expected;
    } cases[] = {
        {"printf '/home/u/my patterns/Loop One.pat\\n'", "/home/u/my patterns/Loop One.pat"},
        {"printf '/a/b.pat\\r\\n\\n'", "/a/b.pat"},
        {"printf ' /a b \\n'", " /a b "},
        {"printf 'first\\nsecond\\n'", "first\nsecond"},
        {"exit 1", ""},
        {"mb-no-such-dialog-program 2>/dev/null", ""},
        // Longer than any path: dropped rather than handed on cut short.
        {"head -c 200000 /dev/zero | tr '\\000' a", ""},
        // Many 511-byte pieces come back whole.
        {"head -c 5000 /dev/zero | tr '\\000' a", std::string(5000, 'a')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(runChooser(c.command), c.expected) << c.command;
    // A NUL would cut the command short in the shell's hands.
    std::string withNul = "printf x";
    withNul += '\0';
    withNul += "y";
    EXPECT_EQ(runChooser(withNul), "");
}

// chooser() keeps its first answer for the life of the process, so the public dialogs are
// checked in fresh processes (the threadsafe death-test style re-executes this program).
namespace {

int failWith(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    return 1;
}

int freshProcessWithoutChooser(const std::optional<std::string>& pathValue) {
    ScopedEnv path("PATH", pathValue);
    if (mirzobaltek::fileDialogAvailable()) return failWith("a dialog program was found");
    if (!mirzobaltek::openFileDialog("t", "Pattern file", "pat").empty() ||
        !mirzobaltek::saveFileDialog("t", "/tmp/x.pack", "Preset pack", "pack").empty() ||
        !mirzobaltek::openFolderDialog("t").empty())
        return failWith("a dialog returned a path");
    return 0;
}

int freshProcessKeepsFirstChooser() {
    TempDir dir;
    const fs::path k = dir / "k", z = dir / "z";
    writeStandIn(k, "kdialog", "/chosen/by kdialog\n");
    writeStandIn(z, "zenity", "/chosen/by zenity\n");
    ScopedEnv path("PATH", k.string());
    if (mirzobaltek::chooser() != "kdialog") return failWith("kdialog not chosen");
    // zenity appears later: the first answer stands.
    ScopedEnv both("PATH", z.string() + ":" + k.string());
    if (mirzobaltek::chooser() != "kdialog") return failWith("chooser() changed with PATH");
    if (mirzobaltek::openFileDialog("Import a pattern", "Pattern file", "pat") !=
        "/chosen/by kdialog")
        return failWith("open dialog did not return kdialog's path");
    if (recordedArgs(k, "kdialog") !=
        expectedArgs(Dialog::Open, "kdialog", "Import a pattern", "", "Pattern file", "pat"))
        return failWith("kdialog got other arguments");
    if (recordedArgs(z, "zenity")) return failWith("zenity ran");
    return 0;
}

int freshProcessPrefersZenity() {
    TempDir dir;
    const fs::path bin = dir / "bin";
    writeStandIn(bin, "kdialog", "/chosen/by kdialog\n");
    writeStandIn(bin, "zenity", "/chosen/by zenity\n");
    ScopedEnv path("PATH", bin.string());
    if (!mirzobaltek::fileDialogAvailable()) return failWith("no dialog program found");
    if (mirzobaltek::saveFileDialog("Export preset pack", "/tmp/My.pack", "Preset pack", "pack") !=
        "/chosen/by zenity")
        return failWith("save dialog did not return zenity's path");
    if (recordedArgs(bin, "zenity") != expectedArgs(Dialog::Save, "zenity", "Export preset pack",
                                                    "/tmp/My.pack", "Preset pack", "pack"))
        return failWith("zenity got other arguments");
    if (recordedArgs(bin, "kdialog")) return failWith("kdialog ran");
    return 0;
}

} // namespace

TEST(FileDialogFreshProcess, NoPathMeansNoDialog) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(freshProcessWithoutChooser(std::nullopt)), ::testing::ExitedWithCode(0),
                "");
    EXPECT_EXIT(std::_Exit(freshProcessWithoutChooser("")), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(std::_Exit(freshProcessWithoutChooser("::")), ::testing::ExitedWithCode(0), "");
}

TEST(FileDialogFreshProcess, FirstLookupIsKept) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(freshProcessKeepsFirstChooser()), ::testing::ExitedWithCode(0), "");
}

TEST(FileDialogFreshProcess, ZenityIsPreferred) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(freshProcessPrefersZenity()), ::testing::ExitedWithCode(0), "");
}

// The real zenity under an X server, driven with xdotool like a user: type the path into
// the location bar and press Return. Set MB_NO_X to skip on a machine without X.
TEST(FileDialogDesktop, ZenityReturnsTheChosenPathWhole) {
    if (std::getenv("DISPLAY") == nullptr || *std::getenv("DISPLAY") == '\0') {
        if (std::getenv("MB_NO_X") != nullptr) GTEST_SKIP() << "MB_NO_X is set";
        FAIL() << "DISPLAY is not set: this test needs an X server (set MB_NO_X to skip it)";
    }
    ASSERT_EQ(std::system("command -v xdotool >/dev/null 2>&1"), 0) << "xdotool is missing";
    ASSERT_EQ(mirzobaltek::chooser(), "zenity") << "the zenity package is not installed";

    TempDir dir;
    const fs::path chosen = dir / "my patterns/Loop One.pat";
    writeFile(chosen, "C-3 1 0 0\n", fs::perms::owner_read | fs::perms::owner_write);
    // zenity records recently used files under HOME; keep that inside the test's folder.
    ScopedEnv home("HOME", dir.path());
    ScopedEnv dataHome("XDG_DATA_HOME", dir / "data");
    const std::string title = "MirzoBaltek dialog test " + std::to_string(::getpid());

    // The dialog thread is detached so that a dialog which never closes cannot hang the test.
    auto done = std::make_shared<std::promise<std::string>>();
    std::future<std::string> result = done->get_future();
    std::thread([done, title] {
        done->set_value(mirzobaltek::openFileDialog(title, "Pattern file", "pat"));
    }).detach();

    const std::string search = "xdotool search --sync --limit 1 --name " + quote(title);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready &&
           std::chrono::steady_clock::now() < deadline) {
        // Keys go through XTEST to the focused window (GTK ignores keys sent to a window
        // directly, which is what xdotool does after a search in the same command). They are
        // typed again on each try: another client may have taken the focus, or GTK may not
        // have been ready for keys the first time.
        if (std::system(("timeout 15 " + search + " windowfocus --sync >/dev/null 2>&1").c_str()) ==
            0) {
            // type takes every argument after it as text, so each step is its own call; the
            // pause lets the location bar's completion settle, which otherwise eats Return.
            std::system(("timeout 15 xdotool key ctrl+l ctrl+a && timeout 15 xdotool type "
                         "--delay 5 " +
                         quote(chosen.string()) + " && sleep 0.5 && timeout 15 xdotool key Return")
                            .c_str());
        }
        result.wait_for(std::chrono::seconds(2));
    }
    if (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        std::system(("timeout 10 " + search + " windowkill >/dev/null 2>&1").c_str());
        FAIL() << "the dialog did not return within a minute";
    }
    EXPECT_EQ(result.get(), chosen.string());
}
