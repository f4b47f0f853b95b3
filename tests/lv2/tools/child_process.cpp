/*
 * Runs outside programs for the host tests through posix_spawn. Each child gets the test's
 * environment merged with the given variables, reads from /dev/null, and writes stdout and stderr
 * to one file. It is put in a process group of its own, so a signal sent to the negative pid also
 * reaches what it started. runProgram waits with a timeout and kills the group when time runs out,
 * then reads and deletes a temporary log. RunningProgram keeps a pid until running() sees the
 * child gone or stop() ends it.
 */
#include "lv2/tools/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace lv2test {

namespace {

// The test's environment with the given variables set over it.
std::vector<std::string> environmentWith(const Environment& env) {
    // The inherited environment goes into a map first, so a given variable replaces one of the
    // same name instead of appearing twice; entries without '=' are dropped, and the result comes
    // out sorted by name.
    Environment all;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::size_t eq = entry.find('=');
        if (eq != std::string::npos) all[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [name, value] : env)
        all[name] = value;
    std::vector<std::string> out;
    for (const auto& [name, value] : all)
        out.push_back(name + "=" + value);
    return out;
}

// The pointers point into the strings' own buffers, so those strings must outlive the returned
// vector and must not change; the trailing nullptr ends the array as posix_spawnp expects.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (std::string& s : strings)
        p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

pid_t spawn(const std::vector<std::string>& argv, const Environment& env,
            const std::string& outputPath) {
    // A copy is made because pointers needs writable strings.
    std::vector<std::string> args = argv;
    std::vector<std::string> envStrings = environmentWith(env);
    std::vector<char*> argp = pointers(args);
    std::vector<char*> envp = pointers(envStrings);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Stderr is duplicated only after stdout is opened on the file, so both land in the same file.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A group of its own, so that ending it ends what it started.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    // A group of 0 makes the child's pid the group id, which kill(-pid) depends on.
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = -1;
    // Callers read any pid of 0 or below as not started.
    if (posix_spawnp(&pid, args[0].c_str(), &actions, &attr, argp.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return pid;
}

// Waits up to seconds for the child; its exit status, -1 for none or a signal, -2 still running.
int waitFor(pid_t pid, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        // A child ended by a signal also gives -1.
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (r < 0) return -1;
        if (std::chrono::steady_clock::now() > deadline) return -2;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string tempLogPath() {
    // mkstemp creates the file and fills in the X's; the descriptor is closed at once, and spawn
    // reopens the file by name with O_TRUNC.
    char path[] = "/tmp/mb-lv2-program-XXXXXX";
    const int fd = mkstemp(path);
    if (fd >= 0) close(fd);
    return path;
}

} // namespace

Finished runProgram(const std::vector<std::string>& argv, const Environment& env,
                    double timeoutSeconds) {
    Finished f;
    const std::string log = tempLogPath();
    const pid_t pid = spawn(argv, env, log);
    if (pid > 0) {
        f.status = waitFor(pid, timeoutSeconds);
        // On a timeout the whole group is killed and reaped for up to 5 s, and the call reports
        // -1.
        if (f.status == -2) {
            kill(-pid, SIGKILL);
            waitFor(pid, 5.0);
            f.status = -1;
        }
    }
    // The log is read even when spawn failed, and is deleted afterwards.
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    f.output = text.str();
    std::remove(log.c_str());
    return f;
}

RunningProgram::RunningProgram(const std::vector<std::string>& argv, const Environment& env,
                               const std::string& logPath)
    : pid_(spawn(argv, env, logPath)) {}

RunningProgram::~RunningProgram() {
    stop();
}

bool RunningProgram::running() {
    if (pid_ <= 0) return false;
    int status = 0;
    // A return of 0 means the child still exists; anything else means it was reaped or cannot be
    // waited on, and the pid is cleared so that stop never signals a reused pid.
    if (waitpid(pid_, &status, WNOHANG) == 0) return true;
    pid_ = -1;
    return false;
}

void RunningProgram::stop() {
    if (pid_ <= 0) return;
    // SIGTERM gives the group 5 s to exit before SIGKILL.
    kill(-pid_, SIGTERM);
    if (waitFor(pid_, 5.0) == -2) {
        kill(-pid_, SIGKILL);
        waitFor(pid_, 5.0);
    }
    pid_ = -1;
}

bool onPath(const std::string& name) {
    // command -v exits with 0 only when the name resolves.
    return runProgram({"sh", "-c", "command -v " + name}, {}, 10.0).status == 0;
}

} // namespace lv2test
