#pragma once

// The audio thread's rules, enforced in the test program: while a thread is marked as the audio
// thread, every heap allocation, lock, wait or sleep, file operation, thread start, thrown
// exception and first-time initialisation of a function-local static it makes is recorded.
// rt_guard.cpp intercepts the C library and C++ runtime functions behind them; the program is
// linked with -rdynamic so the dlopen'd module binds to the interceptors too.

#include <array>
#include <string>

namespace rtguard {

enum Hazard { kAllocation, kLock, kWait, kFile, kThread, kException, kStaticInit, kHazardCount };

// Marks the calling thread as the audio thread for the scope's lifetime.
class AudioThreadScope {
public:
    AudioThreadScope();
    ~AudioThreadScope();
    AudioThreadScope(const AudioThreadScope&) = delete;
    AudioThreadScope& operator=(const AudioThreadScope&) = delete;
};

struct Report {
    std::array<long, kHazardCount> counts{};
    std::array<const char*, kHazardCount> first{}; // the first function of each kind, or null
    long total() const;
    // "none", or e.g. "3 allocation (first: malloc), 1 lock (first: pthread_mutex_lock)".
    std::string describe() const;
};

// What marked threads did since the last reset.
Report report();
void resetReport();

} // namespace rtguard
