#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "gui/chooser_test_support.h"
#include "gui/core/desktop/filedialog.h"
#include "presets/preset_test_support.h"

namespace fs = std::filesystem;
using chooser_test::answerOf;
using chooser_test::waitForAnswer;
using chooser_test::writeFile;
using plugincore::ChooserRun;
using plugincore::quote;
using presets_test::TempDir;

namespace {

// Waits, pausing in the test, until path exists; false when it has not appeared in 30 s.
bool appears(const fs::path& path) {
    for (int attempt = 0; attempt < 3000; ++attempt) {
        if (fs::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::string firstLine(const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// True once pid has ended: no such process, or a zombie its new parent has yet to collect.
bool endedSoon(int pid) {
    for (int attempt = 0; attempt < 3000; ++attempt) {
        const std::string stat = firstLine("/proc/" + std::to_string(pid) + "/stat");
        const size_t close = stat.rfind(')');
        if (stat.empty() || (close != std::string::npos && stat.compare(close, 3, ") Z") == 0))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// No child of this process with that id is left, not even a zombie.
void expectReaped(int pid) {
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

} // namespace

TEST(ChooserRun, AnswersWhatTheProgramPrinted) {
    const std::string limit = std::to_string(ChooserRun::kMaxOutput);
    const std::string past = std::to_string(ChooserRun::kMaxOutput + 1);
    const struct {
        std::string command;
        std::string expected;
    } cases[] = {
        {"printf '/home/u/my patterns/Loop One.pat\\n'", "/home/u/my patterns/Loop One.pat"},
        {"printf '/a/b.pat\\r\\n\\n'", "/a/b.pat"},
        {"printf ' /a b \\n'", " /a b "},
        {"printf 'first\\nsecond\\n'", "first\nsecond"},
        {"exit 1", ""},
        {"printf '/a/b.pat\\n'; exit 3", "/a/b.pat"},
        {"mb-no-such-dialog-program", ""},
        // No file name holds a NUL byte: such an answer is not a path.
        {"printf '/a/b\\000c.pat\\n'", ""},
        // Many reads come back whole, up to the limit; past it the answer is dropped rather
        // than handed on cut short.
        {"head -c 5000 /dev/zero | tr '\\000' a", std::string(5000, 'a')},
        {"head -c " + limit + " /dev/zero | tr '\\000' a",
         std::string(ChooserRun::kMaxOutput, 'a')},
        {"head -c " + past + " /dev/zero | tr '\\000' a", ""},
        {"head -c 1000000 /dev/zero | tr '\\000' a", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(answerOf(c.command), c.expected) << c.command;
}

TEST(ChooserRun, RefusesWhatCannotRunAsGiven) {
    ChooserRun run;
    // A NUL would cut the command short in the shell's hands.
    std::string withNul = "printf x";
    withNul += '\0';
    withNul += "y";
    EXPECT_FALSE(run.start(withNul));
    EXPECT_EQ(run.pid(), -1);
    EXPECT_EQ(run.poll(), "");
    // A run never started has nothing to wait for either, and leaves the host's own children
    // alone: this one stays for the host to reap.
    const pid_t hostChild = ::fork();
    if (hostChild == 0) ::_exit(0);
    ASSERT_GT(hostChild, 0);
    ASSERT_TRUE(endedSoon(hostChild));
    ChooserRun idle;
    EXPECT_EQ(idle.poll(), "");
    idle.cancel();
    EXPECT_EQ(::waitpid(hostChild, nullptr, 0), hostChild);
}

// The program waits for a file the test creates, so a poll that waited for the program would
// never return; the program gives up after 30 s and answers otherwise, which fails the test
// instead of hanging it.
TEST(ChooserRun, PollNeverWaitsForTheProgram) {
    TempDir dir;
    const std::string go = dir / "go";
    const std::string command = "printf '/chosen/late '; i=0; while [ ! -e " + quote(go) +
                                " ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done; "
                                "[ -e " +
                                quote(go) + " ] && printf 'path.pat\\n' || printf 'gave up'";
    ChooserRun run;
    ASSERT_TRUE(run.start(command));
    const int pid = run.pid();
    ASSERT_GT(pid, 0);
    EXPECT_FALSE(run.start("printf other")) << "a second program while the first runs";
    // Part of the answer is in the pipe already, the rest is not: still no answer, no wait.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(run.poll(), std::nullopt);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(run.pid(), pid);
    EXPECT_EQ(::kill(pid, 0), 0) << "the program should still be waiting";

    writeFile(go, "", fs::perms::owner_read);
    EXPECT_EQ(waitForAnswer(run), "/chosen/late path.pat");
    EXPECT_EQ(run.poll(), "/chosen/late path.pat") << "the answer stays";
    EXPECT_EQ(run.pid(), -1);
    expectReaped(pid);

    // Ended runs start again.
    ASSERT_TRUE(run.start("printf '/second\\n'"));
    EXPECT_EQ(waitForAnswer(run), "/second");
}

// A helper the program leaves behind may hold the pipe open for ever; the answer comes when
// the program itself has exited.
TEST(ChooserRun, AnswersWhenTheProgramExitsThoughItsChildKeepsThePipe) {
    TempDir dir;
    const std::string pidFile = dir / "helper";
    ChooserRun run;
    ASSERT_TRUE(run.start("sleep 300 & echo $! > " + quote(pidFile) + "; printf '/a/b.pat\\n'"));
    EXPECT_EQ(waitForAnswer(run), "/a/b.pat");
    const int helper = std::stoi(firstLine(pidFile));
    ::kill(helper, SIGKILL);
    EXPECT_TRUE(endedSoon(helper));
}

// A dialog still open when the editor goes is ended, with whatever it started, and reaped: by
// cancel() or by destroying the run. The program ignores SIGTERM, and would otherwise run for
// five minutes.
TEST(ChooserRun, CancelAndDestroyEndAProgramThatDoesNotExit) {
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroy" : "cancel");
        TempDir dir;
        const std::string pidFile = dir / "helper";
        auto run = std::make_unique<ChooserRun>();
        ASSERT_TRUE(
            run->start("trap '' TERM HUP INT; sleep 300 & echo $! > " + quote(pidFile) + "; wait"));
        const int pid = run->pid();
        ASSERT_TRUE(appears(pidFile));
        int helper = 0;
        for (int attempt = 0; attempt < 100 && helper == 0; ++attempt) {
            std::istringstream(firstLine(pidFile)) >> helper;
            if (helper == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_GT(helper, 0);
        EXPECT_EQ(run->poll(), std::nullopt);

        if (destroy) {
            run.reset();
        } else {
            run->cancel();
            EXPECT_EQ(run->pid(), -1);
            EXPECT_EQ(run->poll(), "");
            run->cancel();
            EXPECT_EQ(run->poll(), "");
        }
        expectReaped(pid);
        EXPECT_TRUE(endedSoon(helper)) << "the program's own child survived";
    }
}

// The host's open files and ignored signals stay with the host; the program reads /dev/null,
// has no terminal to print errors on and leads a process group of its own.
TEST(ChooserRun, ProgramGetsNothingOfTheHost) {
    TempDir dir;
    const std::string held = dir / "held by the host";
    const int file = ::open(held.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(file, 0);
    int hostPipe[2];
    ASSERT_EQ(::pipe(hostPipe), 0);

    const auto oldUsr2 = std::signal(SIGUSR2, SIG_IGN);

    // One "key value" line each, from tools that run as the shell's children (the ": " keeps
    // the shell from replacing itself with the last one) and describe the shell.
    const std::string answer =
        answerOf("echo pgrp $(cut -d' ' -f5 /proc/$$/stat) $$; "
                 "sed -n 's/^SigIgn:[[:space:]]*/SigIgn /p' /proc/$$/status; "
                 "ls -l /proc/$$/fd | sed -n 's/.* \\([0-9]*\\) -> /fd\\1 /p'; :");

    std::signal(SIGUSR2, oldUsr2);
    ::close(file);
    ::close(hostPipe[0]);
    ::close(hostPipe[1]);

    std::map<std::string, std::string> seen;
    std::istringstream lines(answer);
    for (std::string line; std::getline(lines, line);) {
        const size_t blank = line.find(' ');
        seen[line.substr(0, blank)] = blank == std::string::npos ? "" : line.substr(blank + 1);
    }
    SCOPED_TRACE(answer);
    EXPECT_EQ(seen.size(), 5u) << "exactly pgrp, SigIgn and descriptors 0, 1 and 2";
    EXPECT_EQ(seen["fd0"], "/dev/null");
    EXPECT_EQ(seen["fd1"].rfind("pipe:", 0), 0u);
    EXPECT_EQ(seen["fd2"], "/dev/null");
    EXPECT_EQ(seen.count("fd" + std::to_string(file)), 0u);
    EXPECT_EQ(seen.count("fd" + std::to_string(hostPipe[1])), 0u);
    const unsigned long long ignored = std::stoull(seen["SigIgn"], nullptr, 16);
    EXPECT_EQ(ignored & (1ull << (SIGUSR2 - 1)), 0u);
    // "group shell": the shell leads a group of its own.
    const std::string pgrp = seen["pgrp"];
    const size_t blank = pgrp.find(' ');
    ASSERT_NE(blank, std::string::npos);
    EXPECT_EQ(pgrp.substr(0, blank), pgrp.substr(blank + 1));
    EXPECT_NE(pgrp.substr(0, blank), std::to_string(::getpgrp()));
}
