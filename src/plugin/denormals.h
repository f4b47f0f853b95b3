#pragma once

// Flushes denormal results to zero and treats denormal inputs as zero while it lives, then puts
// the caller's floating-point mode back. Filter and envelope tails decay through the denormal
// range, where every operation would otherwise cost a hundred cycles or more.

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace mirzobaltek {

class DenormalGuard {
public:
#if defined(__SSE__) || defined(__x86_64__)
    // MXCSR bit 15 is flush-to-zero, bit 6 denormals-are-zero.
    DenormalGuard() : saved(_mm_getcsr()) {
        _mm_setcsr(saved | 0x8040u);
    }
    ~DenormalGuard() {
        _mm_setcsr(saved);
    }
#elif defined(__aarch64__)
    // FPCR bit 24 flushes both inputs and results.
    DenormalGuard() {
        __asm__ __volatile__("mrs %0, fpcr" : "=r"(saved));
        const unsigned long long on = saved | (1ull << 24);
        __asm__ __volatile__("msr fpcr, %0" : : "r"(on));
    }
    ~DenormalGuard() {
        __asm__ __volatile__("msr fpcr, %0" : : "r"(saved));
    }
#else
    DenormalGuard() {}
#endif
    DenormalGuard(const DenormalGuard&) = delete;
    DenormalGuard& operator=(const DenormalGuard&) = delete;

private:
#if defined(__SSE__) || defined(__x86_64__)
    unsigned saved;
#elif defined(__aarch64__)
    unsigned long long saved = 0;
#endif
};

} // namespace mirzobaltek
