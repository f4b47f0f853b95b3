#pragma once
// The three circuit models: a germanium-diode stompbox, a one-stage diode clipper (Crunch) and a
// three-stage lead chain. Each diode pair is a node solved by DiodePair; the one-poles
// stand in for the coupling and feedback capacitors of the circuits they come from.

#include "dsp/drive_models.h"

namespace mirzobaltek {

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

// Input of both clipper circuits: the 62 Hz coupling capacitor, the stage gain, and the
// feedback network's low-passed copy taken off before the current reaches the diodes.
struct ClipperInput {
    OnePole coupling; // 62 Hz
    OnePole feedback; // 49.8 Hz (Crunch) or 412.96 Hz (Lead)

    void run(const float (&u)[2], float gain, float r, float (&x1)[2], float (&i)[2]) {
        for (int k = 0; k < 2; ++k) {
            x1[k] = (u[k] - coupling.lowpass(u[k])) * gain;
            i[k] = (x1[k] - feedback.lowpass(x1[k])) / r;
        }
    }
    void clear() {
        coupling.clear();
        feedback.clear();
    }
};

struct GermaniumModel {
    float gain = 1.995322f;         // G
    float gainMinusOne = 0.995322f; // G - 1, the feedback boost
    DiodePair diodes = DiodePair::make(2e-6f, 0.0491f, 2e-6f, 0.0491f);
    OnePole inputHp;   // 23.5 Hz
    OnePole rc;        // feedback RC, moves with G
    OnePole bandwidth; // gain-bandwidth limit 1 MHz / G
    OnePole output;    // 15.9 kHz

    void prepare(float sr2);
    void configure(float drive, float bias, float sr2);
    float shape(float x, float) const {
        return diodes.solve(currentIn(0.25f * x * gain, 3.0f, 10000.0f), 0.0002f) / 0.3f;
    }
    // Both oversampled samples at once; each filter still sees them in order.
    void tickPair(const float (&u)[2], float makeup, float (&y)[2]) {
        float i[2];
        for (int k = 0; k < 2; ++k) {
            const float h = inputHp.highpass(u[k]);
            const float gIn = h + (h - rc.lowpass(h)) * gainMinusOne;
            i[k] = currentIn(0.25f * bandwidth.lowpass(gIn), 3.0f, 10000.0f);
        }
        float d[2];
        diodes.solvePair(i, 0.0002f, d);
        for (int k = 0; k < 2; ++k)
            y[k] = output.lowpass(d[k]) / 0.3f * makeup;
    }
    void clear();
};

struct CrunchModel {
    float r = 14.705882f;     // R, from the drive
    float conductance = 1.0f; // 1 / (680 R)
    DiodePair diodes = DiodePair::make(9.8e-12f, 0.1215f, 3e-13f, 0.075f);
    ClipperInput input;
    OnePole bandwidth; // 10 MHz / (R + 1)
    OnePole output;    // 7.3 kHz

    void prepare(float sr2);
    void configure(float drive, float bias, float sr2);
    float shape(float x, float) const {
        const float y = 0.12f * x + diodes.solve(0.12f * x / 680.0f, conductance);
        return railNormalise(y);
    }
    void tickPair(const float (&u)[2], float makeup, float (&y)[2]) {
        float x1[2];
        float i[2];
        input.run(u, 0.12f, 680.0f, x1, i);
        float d1[2];
        diodes.solvePair(i, conductance, d1);
        for (int k = 0; k < 2; ++k) {
            const float y1 = clampSymmetric(x1[k] + d1[k], 3.5f);
            y[k] = output.lowpass(bandwidth.lowpass(y1)) / 3.5f * makeup;
        }
    }
    void clear();
};

struct LeadModel {
    float r = 0.010638298f;                                                // R, from the drive
    float conductance = 0.02f;                                             // 1 / (4700 R)
    DiodePair diodes = DiodePair::make(2.5e-9f, 0.093f, 2.5e-9f, 0.0465f); // third stage
    ClipperInput input;
    OnePole lp9400;
    OnePole hp156;
    OnePole lp884;
    OnePole lp7200;
    OnePole lp3400;

    static constexpr DiodePair kFirst = DiodePair::make(2.5e-9f, 1.0f, 2.5e-9f, 1.0f);
    static constexpr DiodePair kSecond = DiodePair::make(3e-13f, 0.075f, 3e-13f, 0.075f);

    void prepare(float sr2);
    void configure(float drive, float bias);
    float shape(float x, float) const {
        const float y1 = 0.02f * x + kFirst.solve(0.02f * x / 4700.0f, conductance);
        const float t = -clampSymmetric(y1, 3.5f) * 66.7f;
        const float d2 = kSecond.solve(currentIn(t, 3.5f, 1000.0f), 0.0011f);
        const float d3 = diodes.solve(d2 * 2.13f / 100000.0f, 0.00001f);
        return railNormalise(clampSymmetric(d3, 3.5f) * 3.03f);
    }
    void tickPair(const float (&u)[2], float makeup, float (&y)[2]) {
        float x1[2];
        float i[2];
        input.run(u, 0.02f, 4700.0f, x1, i);
        float d[2];
        kFirst.solvePair(i, conductance, d);
        for (int k = 0; k < 2; ++k) {
            const float y2 = lp9400.lowpass(clampSymmetric(x1[k] + d[k], 3.5f));
            const float y3 = lp884.lowpass(y2 - hp156.lowpass(y2));
            i[k] = currentIn(-66.7f * y3, 3.5f, 1000.0f);
        }
        kSecond.solvePair(i, 0.0011f, d);
        for (int k = 0; k < 2; ++k)
            i[k] = lp7200.lowpass(d[k]) * 2.13f / 100000.0f;
        diodes.solvePair(i, 0.00001f, d);
        for (int k = 0; k < 2; ++k) {
            const float y5 = clampSymmetric(lp3400.lowpass(d[k]), 3.5f) * 3.03f;
            y[k] = railNormalise(y5) * makeup;
        }
    }
    void clear();
};

} // namespace mirzobaltek
