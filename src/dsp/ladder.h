// The voice's four-pole transistor-ladder low-pass, solved without a unit delay in the feedback
// path (zero-delay feedback) and saturated inside the loop. Three poles sit at the cutoff, the
// first one higher, as in the bass-line circuit this models. Used by AcidEngine only; kept
// inline here so the per-sample step compiles into the voice's loop.
#pragma once

#include <algorithm>
#include <cmath>

#include "dsp/primitives.h"

namespace mirzobaltek {

inline constexpr float kLadderPi = 3.1415927f;
inline constexpr float kLadderFirstPoleRatio = 1.8333334f;

// One-pole gains of the ladder: GA for the three upper poles at the cutoff, GB for the first.
struct LadderGains {
    float ga = 0.0f;
    float gb = 0.0f;
    float g4 = 0.0f;
    // Weights of the four stage states in the open-loop output (see the ladder step below).
    float w1 = 0.0f, w2 = 0.0f, w3 = 0.0f, w4 = 0.0f;
};

// Gains for a cutoff fA (already limited to [20, nyquistLimit]) at sample rate sr; the first
// pole sits 1.8333334 times higher, limited the same way. Costs two tangents, so callers keep
// the result for as many samples as the cutoff holds.
inline LadderGains ladderGains(float fA, float sr, float nyquistLimit) {
    const float fB = std::min(std::max(kLadderFirstPoleRatio * fA, 20.0f), nyquistLimit);
    const float gA = std::tan(kLadderPi * fA / sr);
    const float gB = std::tan(kLadderPi * fB / sr);
    LadderGains g;
    g.ga = gA / (1.0f + gA);
    g.gb = gB / (1.0f + gB);
    const float ga2 = g.ga * g.ga;
    const float ga3 = ga2 * g.ga;
    g.g4 = g.gb * ga3;
    g.w1 = (1.0f - g.gb) * ga3;
    g.w2 = (1.0f - g.ga) * ga2;
    g.w3 = (1.0f - g.ga) * g.ga;
    g.w4 = 1.0f - g.ga;
    return g;
}

// The gains t of the way from a to b, each blended on its own: between two sets of stable
// one-poles, for a filter gliding from one cutoff to another within a sub-block.
inline LadderGains blendGains(const LadderGains& a, const LadderGains& b, float t) {
    const auto at = [t](float x, float y) { return x + (y - x) * t; };
    return {at(a.ga, b.ga), at(a.gb, b.gb), at(a.g4, b.g4), at(a.w1, b.w1),
            at(a.w2, b.w2), at(a.w3, b.w3), at(a.w4, b.w4)};
}

// Feedback amount k and the saturator's drive and its inverse.
struct LadderShape {
    // Feedback at full resonance and range: the filter rings hard but stops just short of
    // oscillating on its own.
    static constexpr float kMaxFeedback = 4.15f;
    // The saturator's drive at a ladder setting of 100 %; below 0.02 it is held there so the
    // inverse stays finite.
    static constexpr float kDriveScale = 1.4f;
    static constexpr float kMinDrive = 0.02f;

    float k = 0.0f;
    float drive = 0.0f;
    float driveInv = 0.0f;

    static LadderShape make(float resonance, float resRange, float ladder) {
        const float d = kDriveScale * ladder;
        if (d < kMinDrive) return {kMaxFeedback * resonance * resRange, kMinDrive, 50.0f};
        return {kMaxFeedback * resonance * resRange, d, 1.0f / d};
    }
};

struct LadderState {
    float s1, s2, s3, s4;
};

// One sample of the zero-delay-feedback ladder: each stage is a trapezoidal one-pole
// (y = G in + (1 - G) s, s' = 2y - s). The loop is first solved linearly for an estimate of the
// output, then the feedback is computed from that estimate through the saturator (the drive
// stage's soft-clip curve).
inline float ladderTick(LadderState& st, const LadderGains& g, const LadderShape& shape, float x) {
    const float sOpen = g.w1 * st.s1 + g.w2 * st.s2 + g.w3 * st.s3 + g.w4 * st.s4;
    const float yEst = (g.g4 * x + sOpen) / (1.0f + g.g4 * shape.k);
    const float u = x - softClipCurve(yEst * shape.drive) * shape.driveInv * shape.k;
    float v = (u - st.s1) * g.gb;
    const float y1 = st.s1 + v;
    st.s1 = y1 + v;
    v = (y1 - st.s2) * g.ga;
    const float y2 = st.s2 + v;
    st.s2 = y2 + v;
    v = (y2 - st.s3) * g.ga;
    const float y3 = st.s3 + v;
    st.s3 = y3 + v;
    v = (y3 - st.s4) * g.ga;
    const float y4 = st.s4 + v;
    st.s4 = y4 + v;
    return y4;
}

} // namespace mirzobaltek
