#include "dsp/inline_exp.h"

#include <gtest/gtest.h>

#include <cmath>

namespace mirzobaltek {
namespace {

// The inline exponentials stand in for libm's expf and exp2f bit for bit: expf over the diode
// solver's range, exp2f over every exponent the voice's cutoff and pitch can reach (and beyond).
TEST(InlineExp, MatchesLibmBitForBit) {
    struct Case {
        const char* what;
        float (*inlined)(float);
        float (*libm)(float);
        float from, to, step;
        float edge; // just inside the range
    };
    const Case cases[] = {
        {"e^x", expSmall, [](float x) { return std::exp(x); }, -14.0f, 14.0f, 0.0000271f,
         13.999999f},
        {"2^x", exp2Small, [](float x) { return std::exp2(x); }, -114.0f, 114.0f, 0.0001377f,
         113.99999f},
    };
    for (const Case& c : cases) {
        int mismatches = 0;
        for (float x = c.from; x < c.to; x += c.step) {
            if (c.inlined(x) != c.libm(x)) ++mismatches;
        }
        for (float x : {0.0f, -0.0f, 1e-30f, -1e-30f, c.edge, -c.edge}) {
            EXPECT_EQ(c.inlined(x), c.libm(x)) << c.what << " at " << x;
        }
        EXPECT_EQ(mismatches, 0) << c.what;
    }
}

} // namespace
} // namespace mirzobaltek
