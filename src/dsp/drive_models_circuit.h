#pragma once
// The three circuit models: a germanium-diode stompbox, a one-stage diode clipper (Crunch) and a
// three-stage lead chain. Each diode pair is a node solved by diodeNodeSolve; the one-poles
// stand in for the coupling and feedback capacitors of the circuits they come from.

#include "dsp/drive_models.h"

namespace mirzobaltek {

struct DiodePair {
    float is1 = 0.0f;
    float vt1 = 1.0f;
    float is2 = 0.0f;
    float vt2 = 1.0f;

    float solve(float i, float g) const { return diodeNodeSolve(i, g, is1, vt1, is2, vt2); }
};

// The input current of a transistor-fed diode pair saturates at +-limit once |s| passes 3 or
// 3.5 volts; inside that it is s / r.
inline float currentIn(float s, float knee, float r) {
    if (s < -knee) return -knee / r;
    if (s > knee) return knee / r;
    return s / r;
}

inline float clampSymmetric(float v, float lim) {
    return v < -lim ? -lim : (v > lim ? lim : v);
}

// -1 / +1 outside +-3.5, else y / 3.5: the rails of the clipper circuits.
inline float railNormalise(float y) {
    if (y < -3.5f) return -1.0f;
    if (y > 3.5f) return 1.0f;
    return y / 3.5f;
}

struct GermaniumModel {
    float gain = 1.995322f;         // G
    float gainMinusOne = 0.995322f; // G - 1, the feedback boost
    DiodePair diodes{2e-6f, 0.0491f, 2e-6f, 0.0491f};
    OnePole inputHp;   // 23.5 Hz
    OnePole rc;        // feedback RC, moves with G
    OnePole bandwidth; // gain-bandwidth limit 1 MHz / G
    OnePole output;    // 15.9 kHz

    void prepare(float sr2);
    void configure(float drive, float bias, float sr2);
    float shapeCurve(float x) const {
        return diodes.solve(currentIn(0.25f * x * gain, 3.0f, 10000.0f), 0.0002f) / 0.3f;
    }
    float shape(float x, float) const { return shapeCurve(x); }
    float tick(float u, float, float makeup) {
        const float h = inputHp.highpass(u);
        const float gIn = h + (h - rc.lowpass(h)) * gainMinusOne;
        const float s = 0.25f * bandwidth.lowpass(gIn);
        const float d = diodes.solve(currentIn(s, 3.0f, 10000.0f), 0.0002f);
        return output.lowpass(d) / 0.3f * makeup;
    }
    void clear();
};

struct CrunchModel {
    float r = 14.705882f;     // R, from the drive
    float conductance = 1.0f; // 1 / (680 R)
    DiodePair diodes{9.8e-12f, 0.1215f, 3e-13f, 0.075f};
    OnePole inputHp;   // 62 Hz
    OnePole feedback;  // 49.8 Hz
    OnePole bandwidth; // 10 MHz / (R + 1)
    OnePole output;    // 7.3 kHz

    void prepare(float sr2);
    void configure(float drive, float bias, float sr2);
    float sd2Shape(float x) const {
        const float y = 0.12f * x + diodes.solve(0.12f * x / 680.0f, conductance);
        return railNormalise(y);
    }
    float shape(float x, float) const { return sd2Shape(x); }
    float tick(float u, float, float makeup) {
        const float x1 = (u - inputHp.lowpass(u)) * 0.12f;
        const float d1 = diodes.solve((x1 - feedback.lowpass(x1)) / 680.0f, conductance);
        const float y1 = clampSymmetric(x1 + d1, 3.5f);
        const float y2 = output.lowpass(bandwidth.lowpass(y1));
        return y2 / 3.5f * makeup;
    }
    void clear();
};

struct LeadModel {
    float r = 0.010638298f;                              // R, from the drive
    float conductance = 0.02f;                           // 1 / (4700 R)
    DiodePair diodes{2.5e-9f, 0.093f, 2.5e-9f, 0.0465f}; // third stage, moved by the bias
    OnePole inputHp;                                     // 62 Hz
    OnePole feedback;                                    // 412.96 Hz
    OnePole lp9400;
    OnePole hp156;
    OnePole lp884;
    OnePole lp7200;
    OnePole lp3400;

    static constexpr DiodePair kFirst{2.5e-9f, 1.0f, 2.5e-9f, 1.0f};
    static constexpr DiodePair kSecond{3e-13f, 0.075f, 3e-13f, 0.075f};

    void prepare(float sr2);
    void configure(float drive, float bias);
    float sd2Shape(float x) const {
        const float y1 = 0.02f * x + kFirst.solve(0.02f * x / 4700.0f, conductance);
        const float t = -clampSymmetric(y1, 3.5f) * 66.7f;
        const float d2 = kSecond.solve(currentIn(t, 3.5f, 1000.0f), 0.0011f);
        const float d3 = diodes.solve(d2 * 2.13f / 100000.0f, 0.00001f);
        return railNormalise(clampSymmetric(d3, 3.5f) * 3.03f);
    }
    float shape(float x, float) const { return sd2Shape(x); }
    float tick(float u, float, float makeup) {
        const float x1 = (u - inputHp.lowpass(u)) * 0.02f;
        const float d1 = kFirst.solve((x1 - feedback.lowpass(x1)) / 4700.0f, conductance);
        const float y2 = lp9400.lowpass(clampSymmetric(x1 + d1, 3.5f));
        const float y3 = lp884.lowpass(y2 - hp156.lowpass(y2));
        const float d2 = kSecond.solve(currentIn(-66.7f * y3, 3.5f, 1000.0f), 0.0011f);
        const float y4 = lp7200.lowpass(d2);
        const float d3 = diodes.solve(y4 * 2.13f / 100000.0f, 0.00001f);
        const float y5 = clampSymmetric(lp3400.lowpass(d3), 3.5f) * 3.03f;
        return railNormalise(y5) * makeup;
    }
    void clear();
};

} // namespace mirzobaltek
