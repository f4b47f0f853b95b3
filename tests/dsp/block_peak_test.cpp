#include "dsp/block_peak.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace mirzobaltek {
namespace {

// Every block length up to a few vector widths past the first, the loudest sample at every
// position, both signs: the peak is that sample's magnitude.
TEST(BlockPeak, FindsTheLargestMagnitudeAnywhereInTheBlock) {
    EXPECT_EQ(blockPeak(nullptr, 0), 0.0f);
    for (std::uint32_t n = 1; n <= 19; ++n) {
        for (std::uint32_t at = 0; at < n; ++at) {
            for (float loud : {0.75f, -0.75f}) {
                std::vector<float> x(n);
                for (std::uint32_t i = 0; i < n; ++i)
                    x[i] = (i % 2 ? -0.25f : 0.25f) * static_cast<float>(i + 1) / 20.0f;
                x[at] = loud;
                EXPECT_EQ(blockPeak(x.data(), n), 0.75f) << "length " << n << " at " << at;
            }
        }
    }
}

TEST(BlockPeak, PassesOverNotANumber) {
    for (std::uint32_t at = 0; at < 9; ++at) {
        std::vector<float> x(9, -0.5f);
        x[at] = NAN;
        EXPECT_EQ(blockPeak(x.data(), 9), 0.5f) << "NaN at " << at;
    }
}

} // namespace
} // namespace mirzobaltek
