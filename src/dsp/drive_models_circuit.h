#pragma once
// The three circuit models: a germanium-diode stompbox, a one-stage diode clipper (Crunch) and a
// three-stage lead chain. Each diode pair is a node solved by DiodePair; the one-poles
// stand in for the coupling and feedback capacitors of the circuits they come from.

#include "dsp/drive_models.h"

namespace mirzobaltek {

// The op-amps of the clipper circuits swing between rails at +-3.5 volts.
inline constexpr float kRailVolts = 3.5f;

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

// -1 / +1 outside the rails, else y / kRailVolts.
inline float railNormalise(float y) {
    if (y < -kRailVolts) return -1.0f;
    if (y > kRailVolts) return 1.0f;
    return y / kRailVolts;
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
    static constexpr float kInputVolts = 0.25f;     // the voice's full scale at the stage, in volts
    static constexpr float kKneeVolts = 3.0f;       // where the stage driving the diodes saturates
    static constexpr float kSeriesOhms = 10000.0f;  // the resistor from the stage into the diodes
    static constexpr float kShuntSiemens = 0.0002f; // the 5 kOhm load across the diodes
    static constexpr float kOutputVolts = 0.3f;     // the clipped swing, scaled back to full scale
    static constexpr float kDiodeAmps = 2e-6f;      // a germanium diode's saturation current
    static constexpr float kDiodeVolts = 0.0491f;   // its thermal voltage times emission factor

    float gain = 1.995322f;         // G
    float gainMinusOne = 0.995322f; // G - 1, the feedback boost
    DiodePair diodes = DiodePair::make(kDiodeAmps, kDiodeVolts, kDiodeAmps, kDiodeVolts);
    OnePole inputHp;   // 23.5 Hz
    OnePole rc;        // feedback RC, moves with G
    OnePole bandwidth; // gain-bandwidth limit 1 MHz / G
    OnePole output;    // 15.9 kHz

    void prepare(float sr2);
    void configure(float drive, float bias, float sr2);
    float shape(float x, float) const {
        return diodes.solve(currentIn(kInputVolts * x * gain, kKneeVolts, kSeriesOhms),
                            kShuntSiemens) /
               kOutputVolts;
    }
    // Both oversampled samples at once; each filter still sees them in order.
    void tickPair(const float (&u)[2], float makeup, float (&y)[2]) {
        float i[2];
        for (int k = 0; k < 2; ++k) {
            const float h = inputHp.highpass(u[k]);
            const float gIn = h + (h - rc.lowpass(h)) * gainMinusOne;
            i[k] = currentIn(kInputVolts * bandwidth.lowpass(gIn), kKneeVolts, kSeriesOhms);
        }
        float d[2];
        diodes.solvePair(i, kShuntSiemens, d);
        for (int k = 0; k < 2; ++k)
            y[k] = output.lowpass(d[k]) / kOutputVolts * makeup;
    }
    void clear();
};

struct CrunchModel {
    static constexpr float kInputVolts = 0.12f; // the voice's full scale at the clipper, in volts
    static constexpr float kInputOhms = 680.0f; // the resistor into the clipper's feedback node
    static constexpr float kUpAmps = 9.8e-12f;  // the diode conducting upwards: saturation current
    static constexpr float kUpVolts = 0.1215f;  // and thermal voltage times emission factor
    static constexpr float kDownAmps = 3e-13f;  // the diode conducting downwards: the same two
    static constexpr float kDownVolts = 0.075f;

    float r = 14.705882f;     // R = the feedback resistance (10 kOhm + the drive pot) / 680 Ohm
    float conductance = 1.0f; // 1 / (680 R)
    DiodePair diodes = DiodePair::make(kUpAmps, kUpVolts, kDownAmps, kDownVolts);
    ClipperInput input;
    OnePole bandwidth; // 10 MHz / (R + 1)
    OnePole output;    // 7.3 kHz

    void prepare(float sr2);
    void configure(float drive, float bias, float sr2);
    float shape(float x, float) const {
        const float y = kInputVolts * x + diodes.solve(kInputVolts * x / kInputOhms, conductance);
        return railNormalise(y);
    }
    void tickPair(const float (&u)[2], float makeup, float (&y)[2]) {
        float x1[2];
        float i[2];
        input.run(u, kInputVolts, kInputOhms, x1, i);
        float d1[2];
        diodes.solvePair(i, conductance, d1);
        for (int k = 0; k < 2; ++k) {
            const float y1 = clampSymmetric(x1[k] + d1[k], kRailVolts);
            y[k] = output.lowpass(bandwidth.lowpass(y1)) / kRailVolts * makeup;
        }
    }
    void clear();
};

// Three stages: an op-amp clipper with diodes in its feedback, an inverting amplifier driving a
// second diode pair, and a last stage clipping into a third pair before the output amplifier.
struct LeadModel {
    static constexpr float kInputVolts = 0.02f;      // the voice's full scale at the first stage
    static constexpr float kInputOhms = 4700.0f;     // its input resistor
    static constexpr float kSecondGain = 66.7f;      // the inverting second stage's gain
    static constexpr float kSecondOhms = 1000.0f;    // the resistor into the second diode pair
    static constexpr float kSecondSiemens = 0.0011f; // the second pair's load to ground
    static constexpr float kThirdGain = 2.13f;       // the third stage's gain
    static constexpr float kThirdOhms = 100000.0f;   // the resistor into the third diode pair
    static constexpr float kThirdSiemens = 0.00001f; // the third pair's load, 1 / 100 kOhm
    static constexpr float kOutputGain = 3.03f;      // the output amplifier's gain
    static constexpr float kDiodeAmps = 2.5e-9f; // the first and third pairs' saturation current

    float r = 0.010638298f;    // R = the drive pot's resistance (at least 50 Ohm) / 4700 Ohm
    float conductance = 0.02f; // 1 / (4700 R)
    DiodePair diodes = DiodePair::make(kDiodeAmps, 0.093f, kDiodeAmps, 0.0465f); // third stage
    ClipperInput input;
    OnePole lp9400; // low-pass after the first stage
    OnePole hp156;  // high-pass into the second stage
    OnePole lp884;  // low-pass inside the second stage
    OnePole lp7200; // low-pass after the second diode pair
    OnePole lp3400; // low-pass after the third diode pair

    // The first stage's feedback diodes, with a soft knee (thermal voltage times emission factor
    // of 1 V), and the second stage's pair.
    static constexpr DiodePair kFirst = DiodePair::make(kDiodeAmps, 1.0f, kDiodeAmps, 1.0f);
    static constexpr DiodePair kSecond = DiodePair::make(3e-13f, 0.075f, 3e-13f, 0.075f);

    void prepare(float sr2);
    void configure(float drive, float bias);
    float shape(float x, float) const {
        const float y1 = kInputVolts * x + kFirst.solve(kInputVolts * x / kInputOhms, conductance);
        const float t = -clampSymmetric(y1, kRailVolts) * kSecondGain;
        const float d2 = kSecond.solve(currentIn(t, kRailVolts, kSecondOhms), kSecondSiemens);
        const float d3 = diodes.solve(d2 * kThirdGain / kThirdOhms, kThirdSiemens);
        return railNormalise(clampSymmetric(d3, kRailVolts) * kOutputGain);
    }
    void tickPair(const float (&u)[2], float makeup, float (&y)[2]) {
        float x1[2];
        float i[2];
        input.run(u, kInputVolts, kInputOhms, x1, i);
        float d[2];
        kFirst.solvePair(i, conductance, d);
        for (int k = 0; k < 2; ++k) {
            const float y2 = lp9400.lowpass(clampSymmetric(x1[k] + d[k], kRailVolts));
            const float y3 = lp884.lowpass(y2 - hp156.lowpass(y2));
            i[k] = currentIn(-kSecondGain * y3, kRailVolts, kSecondOhms);
        }
        kSecond.solvePair(i, kSecondSiemens, d);
        for (int k = 0; k < 2; ++k)
            i[k] = lp7200.lowpass(d[k]) * kThirdGain / kThirdOhms;
        diodes.solvePair(i, kThirdSiemens, d);
        for (int k = 0; k < 2; ++k) {
            const float y5 = clampSymmetric(lp3400.lowpass(d[k]), kRailVolts) * kOutputGain;
            y[k] = railNormalise(y5) * makeup;
        }
    }
    void clear();
};

} // namespace mirzobaltek
