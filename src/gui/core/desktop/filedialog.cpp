#include "gui/core/desktop/filedialog.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace plugincore {

namespace {

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    // A directory that happens to carry the name is executable too, but the shell would
    // never run it.
    return ::access(path.c_str(), X_OK) == 0 && ::stat(path.c_str(), &st) == 0 &&
           S_ISREG(st.st_mode);
}

bool onPath(std::string_view pathValue, const char* name) {
    while (true) {
        const size_t colon = pathValue.find(':');
        const std::string_view entry = pathValue.substr(0, colon);
        if (!entry.empty() && isExecutableFile(std::string(entry) + "/" + name)) return true;
        if (colon == std::string_view::npos) return false;
        pathValue.remove_prefix(colon + 1);
    }
}

bool isZenity(const std::string& program) {
    return program == "zenity";
}

// Closes the descriptor it holds unless released.
struct UniqueFd {
    explicit UniqueFd(int f) : fd(f) {}
    ~UniqueFd() {
        if (fd >= 0) ::close(fd);
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int release() { return std::exchange(fd, -1); }
    int fd;
};

// fd moved to a number above the standard three (close-on-exec), or -1. A host that closed its
// own standard input or output gets pipe ends there, and the child's redirections onto 0, 1
// and 2 would then overwrite them before they were used.
int aboveStdio(int fd) {
    if (fd > STDERR_FILENO) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    return moved;
}

// Spawns /bin/sh -c command with its output on out, its input and errors on /dev/null, none of
// the host's other descriptors, a process group of its own (so the dialog and whatever the shell
// started end together), and the signal mask and dispositions a fresh program expects rather
// than the host's. The process id, or -1.
pid_t spawnShell(const std::string& command, int out) {
    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0) return -1;
    posix_spawnattr_t attr;
    if (::posix_spawnattr_init(&attr) != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    bool ok =
        ::posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO) == 0 &&
        ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0 &&
        ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0) ==
            0 &&
        ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1) == 0 &&
        ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                              POSIX_SPAWN_SETSIGDEF) == 0 &&
        ::posix_spawnattr_setpgroup(&attr, 0) == 0 &&
        ::posix_spawnattr_setsigmask(&attr, &none) == 0 &&
        ::posix_spawnattr_setsigdefault(&attr, &all) == 0;
    pid_t pid = -1;
    if (ok) {
        std::string shell = "sh", dashC = "-c", text = command;
        char* argv[] = {shell.data(), dashC.data(), text.data(), nullptr};
        ok = ::posix_spawn(&pid, "/bin/sh", &actions, &attr, argv, environ) == 0;
    }
    ::posix_spawnattr_destroy(&attr);
    ::posix_spawn_file_actions_destroy(&actions);
    return ok ? pid : -1;
}

} // namespace

std::string findChooser(const char* pathValue) {
    if (pathValue == nullptr) return "";
    for (const char* name : {"zenity", "kdialog"}) {
        if (onPath(pathValue, name)) return name;
    }
    return "";
}

std::string chooser() {
    static const std::string found = findChooser(std::getenv("PATH"));
    return found;
}

bool fileDialogAvailable() {
    return !chooser().empty();
}

std::string quote(const std::string& text) {
    std::string word = "'";
    for (const char c : text) {
        if (c == '\'')
            word += "'\\''";
        else
            word += c;
    }
    word += "'";
    return word;
}

ChooserRun::~ChooserRun() {
    cancel();
}

bool ChooserRun::start(const std::string& command) {
    if (pid_ >= 0) return false;
    closePipe();
    output_.clear();
    overflow_ = false;
    answer_ = std::string();
    if (command.find('\0') != std::string::npos) return false;

    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    UniqueFd readEnd(aboveStdio(ends[0])), writeEnd(aboveStdio(ends[1]));
    if (readEnd.fd < 0 || writeEnd.fd < 0) return false;
    // Only the reading side is non-blocking: the program's writes wait on a full pipe as usual.
    if (::fcntl(readEnd.fd, F_SETFL, O_NONBLOCK) != 0) return false;

    const pid_t pid = spawnShell(command, writeEnd.fd);
    if (pid < 0) return false;
    pid_ = pid;
    pipe_ = readEnd.release();
    answer_.reset();
    return true;
}

std::optional<std::string> ChooserRun::poll() {
    // answer_ is set whenever no program of ours runs, so pid_ below is ours (never -1, which
    // would reap one of the host's own children).
    if (answer_) return answer_;
    read();
    const pid_t reaped = ::waitpid(pid_, nullptr, WNOHANG);
    if (reaped == 0 || (reaped < 0 && errno == EINTR)) return std::nullopt;
    // Exited, or reaped already by a host that ignores SIGCHLD (ECHILD): either way it is gone.
    pid_ = -1;
    // What it printed before exiting is still in the pipe. A child of the program that kept the
    // pipe open is not waited for.
    read();
    finish();
    return answer_;
}

void ChooserRun::cancel() {
    if (pid_ >= 0) {
        // The shell is not reaped yet (unless a host reaps children it did not start), so its
        // process group id still names its group.
        ::kill(-pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {}
        pid_ = -1;
    }
    closePipe();
    output_.clear();
    overflow_ = false;
    answer_ = std::string();
}

void ChooserRun::read() {
    char piece[4096];
    // A program that never stops printing must not hold the caller here: each call reads at most
    // enough to tell an answer from an overflow.
    std::size_t budget = kMaxOutput + sizeof piece;
    while (pipe_ >= 0 && budget > 0) {
        const ssize_t got = ::read(pipe_, piece, sizeof piece);
        if (got > 0) {
            const auto n = static_cast<std::size_t>(got);
            budget -= std::min(budget, n);
            if (output_.size() + n > kMaxOutput) {
                overflow_ = true;
                output_.clear();
            }
            // Past the limit the rest is still drained, so the program never blocks on a full
            // pipe, but dropped.
            if (!overflow_) output_.append(piece, n);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        } else {
            closePipe(); // end of file, or an error after which nothing more can come
        }
    }
}

void ChooserRun::finish() {
    closePipe();
    std::string path;
    if (!overflow_ && output_.find('\0') == std::string::npos) path = std::move(output_);
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r'))
        path.pop_back();
    output_.clear();
    answer_ = std::move(path);
}

void ChooserRun::closePipe() {
    if (pipe_ >= 0) ::close(pipe_);
    pipe_ = -1;
}

std::string openFileCommand(const std::string& program, const std::string& title,
                            const std::string& filterLabel, const std::string& extension) {
    if (isZenity(program)) {
        return "zenity --file-selection --title=" + quote(title) +
               " --file-filter=" + quote(filterLabel + " | *." + extension) +
               " --file-filter=" + quote("All files | *") + " 2>/dev/null";
    }
    return "kdialog --title " + quote(title) + " --getopenfilename . " +
           quote("*." + extension + "|" + filterLabel) + " 2>/dev/null";
}

std::string saveFileCommand(const std::string& program, const std::string& title,
                            const std::string& defaultPath, const std::string& filterLabel,
                            const std::string& extension) {
    if (isZenity(program)) {
        return "zenity --file-selection --save --confirm-overwrite --title=" + quote(title) +
               " --filename=" + quote(defaultPath) +
               " --file-filter=" + quote(filterLabel + " | *." + extension) + " 2>/dev/null";
    }
    return "kdialog --title " + quote(title) + " --getsavefilename " + quote(defaultPath) + " " +
           quote("*." + extension + "|" + filterLabel) + " 2>/dev/null";
}

std::string openFolderCommand(const std::string& program, const std::string& title) {
    if (isZenity(program))
        return "zenity --file-selection --directory --title=" + quote(title) + " 2>/dev/null";
    return "kdialog --title " + quote(title) + " --getexistingdirectory . 2>/dev/null";
}

namespace {

std::unique_ptr<ChooserRun> startChooser(const std::string& command) {
    auto run = std::make_unique<ChooserRun>();
    if (!run->start(command)) return nullptr;
    return run;
}

} // namespace

std::unique_ptr<ChooserRun> openFileDialog(const std::string& title, const std::string& filterLabel,
                                           const std::string& extension) {
    const std::string program = chooser();
    if (program.empty()) return nullptr;
    return startChooser(openFileCommand(program, title, filterLabel, extension));
}

std::unique_ptr<ChooserRun> saveFileDialog(const std::string& title, const std::string& defaultPath,
                                           const std::string& filterLabel,
                                           const std::string& extension) {
    const std::string program = chooser();
    if (program.empty()) return nullptr;
    return startChooser(saveFileCommand(program, title, defaultPath, filterLabel, extension));
}

std::unique_ptr<ChooserRun> openFolderDialog(const std::string& title) {
    const std::string program = chooser();
    if (program.empty()) return nullptr;
    return startChooser(openFolderCommand(program, title));
}

std::string savePathWithExtension(const std::string& path, const std::string& extension) {
    if (path.empty() || extension.empty()) return path;
    const std::string suffix = "." + extension;
    if (path.size() >= suffix.size() &&
        path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
        return path;
    return path + (path.back() == '.' ? extension : suffix);
}

} // namespace plugincore
