#pragma once
// The largest magnitude in a block of samples, for the output meter. A NaN sample is passed over.

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace mirzobaltek {

inline float blockPeak(const float* x, std::uint32_t n) {
    float peak = 0.0f;
    std::uint32_t i = 0;
#if defined(__SSE2__)
    // Four running maxima side by side; a single one is a serial chain several times slower.
    // Clearing the sign bits is fabs; max(a, m) keeps m when a is NaN.
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    __m128 lanes = _mm_setzero_ps();
    for (; i + 4 <= n; i += 4)
        lanes = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(x + i), magnitude), lanes);
    float lane[4];
    _mm_storeu_ps(lane, lanes);
    for (float m : lane)
        peak = std::max(peak, m);
#endif
    for (; i < n; ++i)
        peak = std::max(peak, std::fabs(x[i]));
    return peak;
}

} // namespace mirzobaltek
