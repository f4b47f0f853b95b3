#pragma once

// Programs the host tests run: Debian's LV2 tools, jackd and jalv. A program runs with the
// test's environment plus the variables given; its output can be captured whole, or it can be
// left running and ended by the test (SIGTERM, then SIGKILL) when the object goes.

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace lv2test {

using Environment = std::map<std::string, std::string>;

struct Finished {
    int status = -1;    // the exit status, -1 when it did not exit normally
    std::string output; // standard output and standard error together
};

// Runs the program to its end, at most timeoutSeconds.
Finished runProgram(const std::vector<std::string>& argv, const Environment& env,
                    double timeoutSeconds = 60.0);

class RunningProgram {
public:
    // Output goes to logPath.
    RunningProgram(const std::vector<std::string>& argv, const Environment& env,
                   const std::string& logPath);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool started() const { return pid_ > 0; }
    // Still running (not exited).
    bool running();
    void stop();

private:
    pid_t pid_ = -1;
};

// Whether a program of this name is on PATH.
bool onPath(const std::string& name);

} // namespace lv2test
