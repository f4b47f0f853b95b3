#pragma once
// The ten drive models, one small struct each. Every struct holds its own curve constants and
// filter states, is configured outside the per-sample path (prepare/configure), and offers
//   shape(x, preGain) - the static curve without filters and without makeup,
//   tick(u, preGain, makeup) - one step of the model's chain at the doubled rate
//   (the circuit models in drive_models_circuit.h take both oversampled samples at once).
// DriveStage picks one struct per sample with a switch; nothing here is virtual.

#include "dsp/inline_exp.h"
#include "dsp/primitives.h"

#include <cmath>
#include <cstdint>

namespace mirzobaltek {

// Trapezoidal state-variable low-pass, damping 2 (Q 0.5); four of them make the 2x resampler.
struct SvfLowpass {
    float a1 = 0.0f;
    float a2 = 0.0f;
    float a3 = 0.0f;
    float ic1 = 0.0f;
    float ic2 = 0.0f;

    void setTan(float g);
    float step(float w) {
        const float d = w - ic2;
        const float m1 = a1 * ic1 + a2 * d;
        const float m2 = ic2 + a2 * ic1 + a3 * d;
        ic1 = 2.0f * m1 - ic1;
        ic2 = 2.0f * m2 - ic2;
        return m2;
    }
    void clear() { ic1 = ic2 = 0.0f; }
};

// Comparisons written so that a NaN falls to lo: the diode solver must never hand one back.
inline float clampSafe(float v, float lo, float hi) {
    v = v > lo ? v : lo;
    return v < hi ? v : hi;
}

// exp with its argument held to [-14, 14] (the constants are e^-14 and e^14): keeps the diode
// currents finite whatever the node voltage. Inside, expSmall gives the same bits as libm's expf
// (checked for every float in the range) without the call.
inline float diodeExp(float a) {
    if (a <= -14.0f) return 8.315287e-7f;
    if (a >= 14.0f) return 1202604.25f;
    return expSmall(a);
}

// Newton solve of the diode-pair node g v + Is1 (e^(v/Vt1) - 1) - Is2 (e^(-v/Vt2) - 1) = i:
// three steps from the resistor-only guess i / g, v held to +-12 Vt (the larger one) before and
// after each step, so a wild input can neither overflow nor leave the physical range.
struct DiodePair {
    float is1 = 0.0f;
    float vt1 = 1.0f;
    float is2 = 0.0f;
    float vt2 = 1.0f;
    float lim = 12.0f; // 12 x max(Vt1, Vt2)

    static constexpr DiodePair make(float is1, float vt1, float is2, float vt2) {
        return DiodePair{is1, vt1, is2, vt2, 12.0f * (vt1 > vt2 ? vt1 : vt2)};
    }

    float step(float v, float i, float g) const {
        const float e1 = diodeExp(v / vt1);
        const float e2 = diodeExp(-v / vt2);
        const float f = g * v + is1 * (e1 - 1.0f) - is2 * (e2 - 1.0f) - i;
        const float df = g + is1 * e1 / vt1 + is2 * e2 / vt2;
        return clampSafe(v - f / df, -lim, lim);
    }
    // A step that leaves v where it was (converged, or held at the clamp) would do so again, so
    // the remaining steps are skipped: the result is the same.
    float solve(float i, float g) const {
        float v = clampSafe(i / g, -lim, lim);
        for (int n = 0; n < 3; ++n) {
            const float next = step(v, i, g);
            if (next == v) break;
            v = next;
        }
        return v;
    }
    // Two independent solves (the two oversampled samples) stepped side by side: each step waits
    // on an exponential, and interleaving lets the two chains overlap. Same results as two
    // single solves.
    void solvePair(const float (&i)[2], float g, float (&v)[2]) const {
        float a = clampSafe(i[0] / g, -lim, lim);
        float b = clampSafe(i[1] / g, -lim, lim);
        for (int n = 0; n < 3; ++n) {
            const float nextA = step(a, i[0], g);
            const float nextB = step(b, i[1], g);
            if (nextA == a && nextB == b) break;
            a = nextA;
            b = nextB;
        }
        v[0] = a;
        v[1] = b;
    }
};

struct SoftClipModel {
    float shape(float x, float preGain) const { return softClipCurve(x * preGain); }
};

// DAFX overdrive: linear up to 1/3, a parabolic knee to 2/3, flat beyond.
struct OverdriveModel {
    float biasOffset = 0.0f;

    static float curve(float s) {
        const float a = std::fabs(s);
        if (a < 1.0f / 3.0f) return 2.0f * s;
        if (a <= 2.0f / 3.0f) {
            const float t = 2.0f - 3.0f * a;
            return std::copysign((3.0f - t * t) / 3.0f, s);
        }
        return std::copysign(1.0f, s);
    }
    void configure(float drive, float bias);
    float shape(float x, float preGain) const { return curve(x * preGain + biasOffset); }
    float tick(float u, float preGain, float makeup) { return shape(u, preGain) * makeup; }
    void clear() {}
};

// DAFX tube: (s - Q) / (1 - e^(-dist (s - Q))) plus the offset that puts silence at zero.
struct TubeModel {
    float q = -0.2f;
    float dist = 1.0f;
    float offset = 0.0f;
    OnePole dcBlock; // 12 Hz
    OnePole lowpass; // 6.5 kHz, or lower at low rates

    static float curve(float s, float q, float dist, float offset) {
        s = s < -1.0f ? -1.0f : (s > 1.0f ? 1.0f : s);
        const float d = s - q;
        float v;
        if (std::fabs(d) < 0.000001f) {
            v = 1.0f / dist;
        } else {
            const float e = 1.0f - std::exp(-dist * d);
            v = std::fabs(e) < 1e-9f ? d : d / e;
        }
        return v + offset;
    }
    void prepare(float sr2);
    void configure(float drive, float bias);
    float shape(float x, float preGain) const { return curve(x * preGain, q, dist, offset); }
    float tick(float u, float preGain, float makeup) {
        const float y = shape(u, preGain) * makeup;
        return lowpass.lowpass(y - dcBlock.lowpass(y));
    }
    void clear();
};

// atan((s + grid bias) g) / atan(g): one triode-like stage whose reach at |s| = 1 stays near 1
// whatever the gain.
struct ValveCurve {
    float gain = 1.0f;
    float atanGain = 0.7853982f;
    float gridBias = 0.12f; // 0.12 + 0.2 x the user's bias

    static ValveCurve make(float g, float bias);
    float operator()(float s) const { return std::atan((s + gridBias) * gain) / atanGain; }
};

// Four inverting stages, each with its own coupling high-pass and cathode shelf, and a tone
// stack before the last one.
struct ValveStackModel {
    static constexpr int kStages = 4;
    static constexpr float kCathodeCut = 0.7488f; // the lows through a cathode shelf: -12 dB
    static constexpr float kToneCut = 0.645f;     // the tone stack below 500 Hz: -9 dB
    static constexpr float kToneBoost = 1.818f;   // and above 4 kHz: +9 dB
    ValveCurve stage;
    OnePole dcBlock[kStages]; // 12 Hz coupling capacitors
    OnePole shelf[kStages];   // 88 Hz cathode bypass
    OnePole tone500;
    OnePole tone4000;

    void prepare(float sr2);
    void configure(float drive, float bias);
    float shape(float x, float preGain) const {
        float s = stage(x * preGain);
        for (int k = 1; k < kStages; ++k)
            s = stage(-s);
        return -s;
    }
    // Ends in the soft clipper, so the output level goes in before it rather than after.
    float tick(float u, float preGain, float makeup, float outGain) {
        float s = stage(u * preGain);
        float z = 0.0f;
        for (int k = 0; k < kStages; ++k) {
            const float h = dcBlock[k].highpass(-s);
            z = h - kCathodeCut * shelf[k].lowpass(h);
            if (k == 2) {
                z = z - kToneCut * tone500.lowpass(z);
                z = z + kToneBoost * (z - tone4000.lowpass(z));
            }
            if (k + 1 < kStages) s = stage(z);
        }
        return softClipCurve(z * makeup * outGain);
    }
    void clear();
};

// DAFX-style exponential fuzz with a softer, scaled negative side; k sets the asymmetry.
struct FuzzCurve {
    float gain = 0.8f;
    float k = 1.0f;
    float denPos = 1.0f; // 1 - e^(-g)
    float denNeg = 1.0f; // 1 - e^(-g/k)

    static FuzzCurve make(float g, float asymmetry);
    float operator()(float s) const {
        if (s >= 0.0f) return (1.0f - std::exp(-gain * s)) / denPos;
        return -k * (1.0f - std::exp(gain * s / k)) / denNeg;
    }
};

struct FuzzModel {
    FuzzCurve curve;

    void configure(float drive, float bias);
    float shape(float x, float preGain) const { return curve(x * preGain); }
    float tick(float u, float preGain, float makeup) { return shape(u, preGain) * makeup; }
    void clear() {}
};

// Blend between the clipped signal and its half- (w 0) or full-wave (w 1) rectified double.
inline float rectifierCurve(float s, float w, float amount) {
    const float c = softClipCurve(s);
    const float pos = c > 0.0f ? c : 0.0f;
    const float neg = -c > 0.0f ? -c : 0.0f;
    return c + (2.0f * (pos + w * neg) - c) * amount;
}

struct RectifierModel {
    float amount = 0.0f;
    float wave = 0.5f; // 0 half-wave .. 1 full-wave, from the bias
    OnePole dcBlock;   // 30 Hz: rectifying makes a lot of DC

    void prepare(float sr2);
    void configure(float drive, float bias);
    float shape(float x, float preGain) const { return rectifierCurve(x * preGain, wave, amount); }
    float tick(float u, float preGain, float makeup) {
        const float y = shape(u, preGain) * makeup;
        return y - dcBlock.lowpass(y);
    }
    void clear() { dcBlock.clear(); }
};

// Mid-tread quantiser truncating toward zero; the offset slides the thresholds.
inline float crushCurve(float s, float step, float offset) {
    return std::trunc((s + offset) / step) * step;
}

struct CrushModel {
    float step = 2.0f / 511.0f;
    float offset = 0.0f;

    void configure(float drive, float bias);
    float shape(float x, float) const { return crushCurve(x, step, offset); }
    float tick(float u, float preGain, float makeup) { return shape(u, preGain) * makeup; }
    void clear() {}
};

} // namespace mirzobaltek
