#pragma once

// What went wrong, and which exit status says so: 2 for anything wrong on the command line
// (an unknown option, key or preset, a value that cannot be read), 1 for a failure while
// loading, rendering or writing.

#include <string>

namespace mirzobaltek::render {

inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

struct Problem {
    int exitCode = kExitFailure;
    std::string message; // one line, without the program name
};

} // namespace mirzobaltek::render
