#pragma once
// e^x and 2^x inline, for the hot loops: the diode solver's Newton steps, the delay's loop
// clipper, the voice's cutoff and pitch. A call into libm there also forces every live value out
// of the registers. Method: 2^(k/32) x 2^(r/32) with k the nearest integer to 32 x log2 of the
// result, the first factor from a table and the second from a cubic, all in double, then rounded
// once to float - the scheme glibc's expf and exp2f use, accurate to well under one float ulp.

#include <bit>
#include <cstdint>

namespace mirzobaltek {

namespace expdetail {

// Bits of 2^(i/32), less i << 47 so that adding k << 47 puts k / 32 into the exponent.
constexpr std::uint64_t kTable[32] = {
    0x3ff0000000000000, 0x3fefd9b0d3158574, 0x3fefb5586cf9890f, 0x3fef9301d0125b51,
    0x3fef72b83c7d517b, 0x3fef54873168b9aa, 0x3fef387a6e756238, 0x3fef1e9df51fdee1,
    0x3fef06fe0a31b715, 0x3feef1a7373aa9cb, 0x3feedea64c123422, 0x3feece086061892d,
    0x3feebfdad5362a27, 0x3feeb42b569d4f82, 0x3feeab07dd485429, 0x3feea47eb03a5585,
    0x3feea09e667f3bcd, 0x3fee9f75e8ec5f74, 0x3feea11473eb0187, 0x3feea589994cce13,
    0x3feeace5422aa0db, 0x3feeb737b0cdc5e5, 0x3feec49182a3f090, 0x3feed503b23e255d,
    0x3feee89f995ad3ad, 0x3feeff76f2fb5e47, 0x3fef199bdd85529c, 0x3fef3720dcef9069,
    0x3fef5818dcfba487, 0x3fef7c97337b9b5f, 0x3fefa4afa2a490da, 0x3fefd0765b6e4540,
};
constexpr double kInvLn2x32 = 0x1.71547652b82fep+0 * 32.0;
// Adding 1.5 x 2^52 rounds to an integer, which then sits in the low bits of the double.
constexpr double kRoundShift = 0x1.8p+52;
// 2^(r/32) ~ 1 + c2 r + c1 r^2 + c0 r^3 for |r| <= 1/2.
constexpr double kC0 = 0x1.c6af84b912394p-5 / (32.0 * 32.0 * 32.0);
constexpr double kC1 = 0x1.ebfce50fac4f3p-3 / (32.0 * 32.0);
constexpr double kC2 = 0x1.62e42ff0c52d6p-1 / 32.0;

} // namespace expdetail

// 2^(z/32) for z in double, before the final rounding to float. Valid for |z| < 32 x 115.
inline double pow2Over32(double z) {
    double kd = z + expdetail::kRoundShift;
    const std::uint64_t ki = std::bit_cast<std::uint64_t>(kd);
    kd -= expdetail::kRoundShift;
    const double r = z - kd;
    const double s = std::bit_cast<double>(expdetail::kTable[ki % 32] + (ki << 47));
    const double p = (expdetail::kC0 * r + expdetail::kC1) * (r * r) + (expdetail::kC2 * r + 1.0);
    return p * s;
}

// e^x before the final rounding to float. Valid for |x| < 80 (no overflow or underflow
// handling); relative error about 2^-34.
inline double expWide(float x) {
    return pow2Over32(expdetail::kInvLn2x32 * static_cast<double>(x));
}

inline float expSmall(float x) {
    return static_cast<float>(expWide(x));
}

// 2^x, the same bits as libm's exp2f for |x| < 115 (no overflow or underflow handling).
inline float exp2Small(float x) {
    return static_cast<float>(pow2Over32(32.0 * static_cast<double>(x)));
}

} // namespace mirzobaltek
