/*
 * Runs a Python GTK window as a child process and collects its standard output as whole lines. The
 * constructor makes two close-on-exec pipes, spawns the interpreter with its stdout on one pipe
 * and its stdin on the other, and keeps the parent's ends. read drains what is available without
 * blocking and moves complete lines from pending_ into lines_, where value looks them up by key.
 * The destructor ends and reaps the child, then closes both descriptors.
 */
#include "gui/gtk_target.h"

#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace drag_test {

// Digits are read in pairs, so "ff" gives one byte of 255. An odd trailing digit is dropped.
std::string fromHex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

GtkTarget::GtkTarget(int x, int y) {
    int out[2];
    int in[2];
    // If either pipe fails, pid_ and fd_ stay at -1, so running() reports false. A failure on the
    // second pipe closes the first pair.
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    if (::pipe2(in, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return;
    }
    // The child's standard input is a pipe nobody writes to; it quits when the pipe closes, so
    // it does not outlive this process even if the test crashes.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The dup2 copies lose close-on-exec while the originals close at exec, so the child keeps
    // only its stdout and stdin ends.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    std::vector<std::string> env;
    // envp points into the strings of env, so env must live until posix_spawn returns. The two
    // overrides are appended after the inherited variables.
    for (char** e = environ; *e != nullptr; ++e)
        env.emplace_back(*e);
    env.emplace_back("NO_AT_BRIDGE=1"); // no accessibility bus under a bare Xvfb
    env.emplace_back("GDK_BACKEND=x11");
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string script = std::string(MB_SOURCE_DIR) + "/tests/gui/gtk_drop_target.py";
    std::string left = std::to_string(x);
    std::string top = std::to_string(y);
    char* argv[] = {const_cast<char*>(kPython), script.data(), left.data(), top.data(), nullptr};
    // If the spawn fails, pid_ becomes -1 while fd_ is still set, and running() reports false.
    if (posix_spawn(&pid_, kPython, &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(in[0]);
    fd_ = out[0];
    keepAlive_ = in[1];
}

// SIGTERM followed by waitpid leaves no zombie behind. The descriptors are closed only after the
// child is gone.
GtkTarget::~GtkTarget() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) ::close(fd_);
    if (keepAlive_ >= 0) ::close(keepAlive_);
}

void GtkTarget::read() {
    char chunk[4096];
    pollfd p{fd_, POLLIN, 0};
    // A zero timeout makes poll return at once. At end of file, read returns 0, which ends the
    // loop.
    while (::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP)) != 0) {
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n <= 0) break;
        pending_.append(chunk, static_cast<size_t>(n));
    }
    // Only text up to a newline becomes a line. A partial tail stays in pending_ until a later
    // read completes it.
    for (size_t nl = pending_.find('\n'); nl != std::string::npos; nl = pending_.find('\n')) {
        lines_.push_back(pending_.substr(0, nl));
        pending_.erase(0, nl + 1);
    }
}

std::optional<std::string> GtkTarget::value(const std::string& key) const {
    for (const std::string& line : lines_)
        if (line.rfind(key + " ", 0) == 0) return line.substr(key.size() + 1);
    return std::nullopt;
}

} // namespace drag_test
