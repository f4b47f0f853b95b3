#pragma once
// Small pieces every block of the voice uses: the one-pole smoother and two static curves.

#include <cmath>

namespace mirzobaltek {

// Coefficient of a one-pole at hz for the rate sr, 1 - e^(-2 pi hz / sr), held away from the ends
// where it stops behaving like a corner frequency.
inline float onePoleCoef(float hz, float sr) {
    const float x = hz / sr;
    if (x < 0.00001f) return 0.000062823296f;
    if (x > 0.49f) return 0.9539838f;
    return 1.0f - std::exp(-6.2831855f * x);
}

// lp += (in - lp) * c; the high-pass is what the low-pass leaves behind.
struct OnePole {
    float coef = 0.0f;
    float lp = 0.0f;

    float lowpass(float in) {
        lp += (in - lp) * coef;
        return lp;
    }
    float highpass(float in) { return in - lowpass(in); }
    void clear() { lp = 0.0f; }
};

// x (x^2 + 27) / (9 x^2 + 27): a cubic-ish rational clipper that lands exactly on +-1 at +-3.
// The ladder's feedback saturator and the Soft Clip drive model.
inline float softClipCurve(float x) {
    if (x < -3.0f) return -1.0f;
    if (x > 3.0f) return 1.0f;
    const float x2 = x * x;
    return x * (x2 + 27.0f) / (9.0f * x2 + 27.0f);
}

// Linear up to knee, then bending over towards 2 x knee (knee > 0).
inline float softKnee(float x, float knee) {
    const float a = std::fabs(x);
    if (knee >= a) return x;
    const float e = a - knee;
    const float r = knee + e / (e / knee + 1.0f);
    return x < 0.0f ? -r : r;
}

} // namespace mirzobaltek
