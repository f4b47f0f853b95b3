/*
 * Tests the desktop file dialogs that run zenity or kdialog through the shell. It covers quoting
 * text into one shell word, picking the program from PATH, the exact command lines, the arguments
 * each program receives, and adding the extension to a saved name. Small scripts written by
 * writeStandIn print a fixed reply and record their arguments, which recordedArgs reads back, so
 * most tests need no desktop. chooser() keeps its first answer, so the public dialog functions are
 * tested in re-executed child processes whose exit code carries the result. The last group drives
 * the real zenity under X.
 */
#include "gui/core/desktop/filedialog.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <signal.h>
#include <unistd.h>

#include "gui/chooser_test_support.h"
#include "presets/preset_test_support.h"

namespace fs = std::filesystem;
using chooser_test::answerOf;
using chooser_test::chooseInDialog;
using chooser_test::dialogGone;
using chooser_test::dialogSearch;
using chooser_test::recordedArgs;
using chooser_test::waitForAnswer;
using chooser_test::writeFile;
using chooser_test::writeStandIn;
using plugincore::ChooserRun;
using plugincore::quote;
using presets_test::ScopedEnv;
using presets_test::TempDir;

namespace {

enum class Dialog { Open, Save, Folder };

// Routes one case to the matching command builder. The folder dialog takes only program and title,
// and Open takes no path.
std::string commandFor(Dialog dialog, const std::string& program, const std::string& title,
                       const std::string& path, const std::string& label, const std::string& ext) {
    switch (dialog) {
    case Dialog::Open:
        return plugincore::openFileCommand(program, title, label, ext);
    case Dialog::Save:
        return plugincore::saveFileCommand(program, title, path, label, ext);
    case Dialog::Folder:
        return plugincore::openFolderCommand(program, title);
    }
    // Reached only with a value outside the enum.
    return "";
}

// The argument vector each dialog program must receive.
std::vector<std::string> expectedArgs(Dialog dialog, const std::string& program,
                                      const std::string& title, const std::string& path,
                                      const std::string& label, const std::string& ext) {
    // zenity takes each option as one --name=value word with the filter as 'label | *.ext', and
    // Open also gets an All files filter. kdialog, below, takes the title as a word of its own and
    // the filter as '*.ext|label'.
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
        // kdialog's open and folder dialogs start in '.', the current folder; the save dialog
        // starts at the given path.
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
    // The rule the cases show: the text goes inside single quotes, and each single quote in it
    // becomes '\'' (close, escaped quote, reopen), so it's becomes 'it'\''s'. Dollar signs,
    // backquotes, backslashes, newlines and high bytes are left as they are.
    for (const auto& c : cases)
        EXPECT_EQ(quote(c.text), c.word) << c.text;
}

TEST(FileDialogQuote, ShellReadsTheWordBackUnchanged) {
    TempDir dir;
    // This file exists only if the shell ran a command hidden in one of the texts.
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
        // printf '%s' prints its word unchanged, so the shell's reading of the quoted word must
        // equal the text byte for byte.
        EXPECT_EQ(answerOf("printf '%s' " + quote(text)), text);
        EXPECT_FALSE(fs::exists(canary)) << "ran a command hidden in: " << text;
    }
}

TEST(FileDialogChooser, WalksPathEntries) {
    TempDir dir;
    const fs::path z = dir / "z", k = dir / "k", plain = dir / "plain", folder = dir / "folder";
    // z and k each hold one program. plain holds a zenity without execute permission, and folder
    // holds a directory named zenity; neither may count as found.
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
        // A nullptr means PATH is unset. An entry that is missing, not executable or a directory
        // is passed over. With both programs reachable, zenity wins whatever their order.
        EXPECT_EQ(plugincore::findChooser(c.path ? c.path->c_str() : nullptr), c.expected)
            << (c.path ? "PATH=" + *c.path : std::string("PATH unset"));
    }
}

TEST(FileDialogCommands, ExactCommandLines) {
    const std::string pack = "Preset pack | *.mirzobaltekpack";
    const struct {
        std::string program;
        Dialog dialog;
        std::string title, path, label, ext;
        // Every value is one single-quoted word, bare options stay unquoted, kdialog's '.' start
        // folder is unquoted too, and every command sends stderr to /dev/null.
        std::string command;
    } cases[] = {
        {"zenity", Dialog::Open, "Import a pattern", "", "Pattern file", "pat",
         "zenity --file-selection --title='Import a pattern' --file-filter='Pattern file | *.pat' "
         "--file-filter='All files | *' 2>/dev/null"},
        {"zenity", Dialog::Save, "Export preset pack", "/home/u/My.pat", "Pattern file", "pat",
         "zenity --file-selection --save --confirm-overwrite --title='Export preset pack' "
         "--filename='/home/u/My.pat' --file-filter='Pattern file | *.pat' 2>/dev/null"},
        // Nowhere to suggest: the dialog still offers the pack filter.
        {"zenity", Dialog::Save, "Export preset pack", "", "Preset pack", "mirzobaltekpack",
         "zenity --file-selection --save --confirm-overwrite --title='Export preset pack' "
         "--filename='' --file-filter='" +
             pack + "' 2>/dev/null"},
        {"zenity", Dialog::Folder, "Import a folder of patterns", "", "", "",
         "zenity --file-selection --directory --title='Import a folder of patterns' 2>/dev/null"},
        {"kdialog", Dialog::Open, "Import a pattern", "", "Pattern file", "pat",
         "kdialog --title 'Import a pattern' --getopenfilename . '*.pat|Pattern file' "
         "2>/dev/null"},
        {"kdialog", Dialog::Save, "Export preset pack", "/home/u/My.pat", "Pattern file", "pat",
         "kdialog --title 'Export preset pack' --getsavefilename '/home/u/My.pat' "
         "'*.pat|Pattern file' 2>/dev/null"},
        {"kdialog", Dialog::Save, "Export preset pack", "", "Preset pack", "mirzobaltekpack",
         "kdialog --title 'Export preset pack' --getsavefilename '' "
         "'*.mirzobaltekpack|Preset pack' 2>/dev/null"},
        {"kdialog", Dialog::Folder, "Import a folder of patterns", "", "", "",
         "kdialog --title 'Import a folder of patterns' --getexistingdirectory . 2>/dev/null"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(commandFor(c.dialog, c.program, c.title, c.path, c.label, c.ext), c.command);
}

TEST(FileDialogCommands, HostileTextArrivesAsSingleLiteralArguments) {
    TempDir dir;
    const fs::path bin = dir / "bin";
    const std::string canary = dir / "ran";
    const std::string reply = "/tmp/some dir/my pattern.pat\n";
    writeStandIn(bin, "zenity", reply);
    writeStandIn(bin, "kdialog", reply);
    // Only bin's scripts answer as zenity or kdialog. /usr/bin and /bin follow, so other programs
    // still resolve.
    ScopedEnv path("PATH", bin.string() + ":/usr/bin:/bin");

    // Each text holds a quote, a command substitution, a command separator or a newline, and ext
    // holds a quote too.
    const std::string title =
        "the user's patterns $(touch " + canary + ") `touch " + canary + "`\nsecond line";
    const std::string defaultPath = "/tmp/it's here/$(touch " + canary + ")\n.pack";
    const std::string label = "Pattern 'file' ; touch " + canary;
    const std::string ext = "pa't";

    for (const std::string program : {"zenity", "kdialog"}) {
        for (const Dialog dialog : {Dialog::Open, Dialog::Save, Dialog::Folder}) {
            SCOPED_TRACE(program + " dialog " + std::to_string(static_cast<int>(dialog)));
            // The last run's record is removed, so each pass checks only this command's arguments.
            fs::remove(bin / (program + ".args"));
            // The reply's trailing newline is not part of the expected answer.
            EXPECT_EQ(answerOf(commandFor(dialog, program, title, defaultPath, label, ext)),
                      "/tmp/some dir/my pattern.pat");
            // Equality argument for argument shows that every value reached the program as one
            // literal word.
            EXPECT_EQ(recordedArgs(bin, program),
                      expectedArgs(dialog, program, title, defaultPath, label, ext));
            EXPECT_FALSE(fs::exists(canary));
        }
    }
}

TEST(FileDialogSavePath, AddsTheExtensionWhenTheNameLacksIt) {
    const struct {
        std::string path, ext, expected;
    } cases[] = {
        {"", "mirzobaltekpack", ""},
        {"/home/u/My Pack", "mirzobaltekpack", "/home/u/My Pack.mirzobaltekpack"},
        {"/home/u/My Pack.mirzobaltekpack", "mirzobaltekpack", "/home/u/My Pack.mirzobaltekpack"},
        {"/home/u/My.Pack", "mirzobaltekpack", "/home/u/My.Pack.mirzobaltekpack"},
        {"/home/u/My Pack.", "mirzobaltekpack", "/home/u/My Pack.mirzobaltekpack"},
        {"/home/u/My Pack.MIRZOBALTEKPACK", "mirzobaltekpack",
         "/home/u/My Pack.MIRZOBALTEKPACK.mirzobaltekpack"},
        {"/home/u/x.mirzobaltek", "mirzobaltekpack", "/home/u/x.mirzobaltek.mirzobaltekpack"},
        {"/home/u/mirzobaltekpack", "mirzobaltekpack", "/home/u/mirzobaltekpack.mirzobaltekpack"},
        {"/home/u/My Pack", "", "/home/u/My Pack"},
    };
    // ext is added unless the name already ends in a dot plus ext, compared with case. A name
    // ending in a bare dot gets only ext, and a name equal to ext with no dot still gets it. An
    // empty path stays empty, and an empty ext changes nothing.
    for (const auto& c : cases)
        EXPECT_EQ(plugincore::savePathWithExtension(c.path, c.ext), c.expected) << c.path;
}

// chooser() keeps its first answer for the life of the process, so the public dialogs are
// checked in fresh processes (the threadsafe death-test style re-executes this program).
namespace {

// The message goes to stderr. The 1 becomes the child's exit code and fails the EXPECT_EXIT that
// expects 0.
int failWith(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    return 1;
}

// A null run and a run with no answer map to texts no dialog returns, so the caller's comparison
// fails.
std::string answerOrNone(const std::unique_ptr<ChooserRun>& run) {
    if (run == nullptr) return "<no run>";
    return waitForAnswer(*run).value_or("<did not end>");
}

// With no dialog program on PATH, availability is false and every dialog function returns nullptr.
int freshProcessWithoutChooser(const std::optional<std::string>& pathValue) {
    ScopedEnv path("PATH", pathValue);
    if (plugincore::fileDialogAvailable()) return failWith("a dialog program was found");
    if (plugincore::openFileDialog("t", "Pattern file", "pat") != nullptr ||
        plugincore::saveFileDialog("t", "/tmp/x.pack", "Preset pack", "pack") != nullptr ||
        plugincore::openFolderDialog("t") != nullptr)
        return failWith("a dialog was started");
    return 0;
}

int freshProcessKeepsFirstChooser() {
    TempDir dir;
    const fs::path k = dir / "k", z = dir / "z";
    writeStandIn(k, "kdialog", "/chosen/by kdialog\n");
    writeStandIn(z, "zenity", "/chosen/by zenity\n");
    // Only kdialog is on PATH when chooser() is first called.
    ScopedEnv path("PATH", k.string());
    if (plugincore::chooser() != "kdialog") return failWith("kdialog not chosen");
    // zenity appears later: the first answer stands.
    ScopedEnv both("PATH", z.string() + ":" + k.string());
    if (plugincore::chooser() != "kdialog") return failWith("chooser() changed with PATH");
    if (answerOrNone(plugincore::openFileDialog("Import a pattern", "Pattern file", "pat")) !=
        "/chosen/by kdialog")
        return failWith("open dialog did not return kdialog's path");
    if (recordedArgs(k, "kdialog") !=
        expectedArgs(Dialog::Open, "kdialog", "Import a pattern", "", "Pattern file", "pat"))
        return failWith("kdialog got other arguments");
    // Any record from zenity would mean the changed PATH had been used.
    if (recordedArgs(z, "zenity")) return failWith("zenity ran");
    return 0;
}

int freshProcessPrefersZenity() {
    TempDir dir;
    const fs::path bin = dir / "bin";
    writeStandIn(bin, "kdialog", "/chosen/by kdialog\n");
    writeStandIn(bin, "zenity", "/chosen/by zenity\n");
    // Both programs are in one folder, and zenity must be chosen over kdialog.
    ScopedEnv path("PATH", bin.string());
    if (!plugincore::fileDialogAvailable()) return failWith("no dialog program found");
    if (answerOrNone(plugincore::saveFileDialog("Export preset pack", "/tmp/My.pack", "Preset pack",
                                                "pack")) != "/chosen/by zenity")
        return failWith("save dialog did not return zenity's path");
    if (recordedArgs(bin, "zenity") != expectedArgs(Dialog::Save, "zenity", "Export preset pack",
                                                    "/tmp/My.pack", "Preset pack", "pack"))
        return failWith("zenity got other arguments");
    if (recordedArgs(bin, "kdialog")) return failWith("kdialog ran");
    // The folder dialog also uses zenity, the program chosen at the first lookup.
    if (answerOrNone(plugincore::openFolderDialog("Import a folder of patterns")) !=
        "/chosen/by zenity")
        return failWith("folder dialog did not return zenity's path");
    return 0;
}

} // namespace

TEST(FileDialogFreshProcess, NoPathMeansNoDialog) {
    // The threadsafe style re-executes the test program for each EXPECT_EXIT, so chooser() holds
    // no answer yet in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // std::_Exit ends the child at once with the helper's code, without running exit handlers.
    EXPECT_EXIT(std::_Exit(freshProcessWithoutChooser(std::nullopt)), ::testing::ExitedWithCode(0),
                "");
    // An empty PATH and a PATH of only empty entries both count as having no dialog program.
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

// The real zenity under an X server, driven with xdotool like a user. Set MB_NO_X to skip on a
// machine without X.
class FileDialogDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        bool skip = false;
        // desktopMissing names what the machine lacks and sets skip when the test is to be skipped
        // rather than failed.
        const std::string missing = chooser_test::desktopMissing(skip);
        if (skip) GTEST_SKIP() << missing;
        ASSERT_EQ(missing, "");
    }

    // A window title no other test's dialog has.
    std::string title(const std::string& what) const {
        // With the pid in it, tests run at the same time in other processes get titles of their
        // own, so a window search finds only this test's dialog.
        return "MirzoBaltek " + what + " " + std::to_string(::getpid());
    }

    // Types path into the dialog titled title and presses Return, as a user would, until run
    // answers; nullopt when it has not answered within a minute.
    static std::optional<std::string> choose(ChooserRun& run, const std::string& title,
                                             const std::string& path) {
        std::optional<std::string> answer;
        // The callback waits up to limit for run's answer and reports whether one came. The answer
        // is kept for the return.
        chooseInDialog(title, path, [&](std::chrono::seconds limit) {
            answer = waitForAnswer(run, limit);
            return answer.has_value();
        });
        return answer;
    }

    // dir is declared before the ScopedEnv members that use its path, because members are built in
    // declaration order.
    TempDir dir;
    // zenity records recently used files under HOME; keep that inside the test's folder.
    ScopedEnv home{"HOME", dir.path()};
    ScopedEnv dataHome{"XDG_DATA_HOME", dir / "data"};
};

TEST_F(FileDialogDesktop, ZenityReturnsTheChosenPathWhole) {
    const fs::path chosen = dir / "my patterns/Loop One.pat";
    // The file must exist before the dialog can open it; writeFile also makes its folder.
    writeFile(chosen, "C-3 1 0 0\n", fs::perms::owner_read | fs::perms::owner_write);
    const std::string name = title("open test");
    const std::unique_ptr<ChooserRun> run = plugincore::openFileDialog(name, "Pattern file", "pat");
    ASSERT_NE(run, nullptr);
    // A path with spaces in both its folder and its name must come back whole.
    EXPECT_EQ(choose(*run, name, chosen.string()), chosen.string());
}

// With no suggested path the dialog still saves: the name typed without the pack's extension
// comes back as typed, and the extension is added to it afterwards.
TEST_F(FileDialogDesktop, SaveWithoutSuggestionGetsTheExtension) {
    const fs::path typed = dir / "my packs/Acid Set";
    // Only the folder exists; the file's name is typed, not picked.
    fs::create_directories(typed.parent_path());
    const std::string name = title("save test");
    const std::unique_ptr<ChooserRun> run =
        plugincore::saveFileDialog(name, "", "Preset pack", "mirzobaltekpack");
    ASSERT_NE(run, nullptr);
    const std::optional<std::string> answer = choose(*run, name, typed.string());
    // zenity returns the name exactly as typed, without the pack's extension.
    ASSERT_EQ(answer, typed.string());
    EXPECT_EQ(plugincore::savePathWithExtension(*answer, "mirzobaltekpack"),
              typed.string() + ".mirzobaltekpack");
}

// An editor closed while its dialog is open takes the dialog with it.
TEST_F(FileDialogDesktop, DestroyingTheRunClosesAnOpenDialog) {
    const std::string name = title("closing test");
    std::unique_ptr<ChooserRun> run = plugincore::openFolderDialog(name);
    ASSERT_NE(run, nullptr);
    // The pid is read before reset, because run is gone after it.
    const int pid = run->pid();
    // timeout 30 bounds the search for the dialog's window, and exit status 0 means the window was
    // found.
    ASSERT_EQ(std::system(("timeout 30 " + dialogSearch(name) + " >/dev/null 2>&1").c_str()), 0)
        << "the dialog did not appear";
    run.reset();
    // Signal 0 only checks whether the process exists. A result of -1 with ESRCH means no such
    // process.
    EXPECT_EQ(::kill(pid, 0), -1) << "the dialog program is still there";
    EXPECT_EQ(errno, ESRCH);
    EXPECT_TRUE(dialogGone(name)) << "the dialog's window stayed";
}
