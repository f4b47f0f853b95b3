// The denormal guard around the process call.

#include <gtest/gtest.h>

#include "plugin/denormals.h"

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace mirzobaltek {
namespace {

TEST(Denormals, GuardFlushesAndRestores) {
#if defined(__SSE__) || defined(__x86_64__)
    // MXCSR is captured so the test can show the guard puts back exactly the bits it found.
    const unsigned before = _mm_getcsr();
    // 1e-39 lies below the smallest normal float (about 1.18e-38). volatile keeps the
    // multiplications from being folded at compile time.
    volatile float tiny = 1e-39f; // denormal
    {
        DenormalGuard guard;
        volatile float halved = tiny * 0.5f;
        EXPECT_EQ(halved, 0.0f);
        volatile float fromDenormal = tiny * 4.0f;
        EXPECT_EQ(fromDenormal, 0.0f) << "denormal inputs are read as zero";
    }
    EXPECT_EQ(_mm_getcsr(), before);
    // With the guard gone, the same product is a nonzero denormal again.
    volatile float halved = tiny * 0.5f;
    EXPECT_GT(halved, 0.0f);
#else
    GTEST_SKIP() << "no MXCSR on this machine";
#endif
}

} // namespace
} // namespace mirzobaltek
