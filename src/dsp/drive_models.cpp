#include "dsp/drive_models.h"
#include "dsp/drive_models_circuit.h"

#include <algorithm>
#include <cmath>

namespace mirzobaltek {

void SvfLowpass::setTan(float g) {
    a1 = 1.0f / ((g + 2.0f) * g + 1.0f);
    a2 = g * a1;
    a3 = g * a2;
}

void OverdriveModel::configure(float, float bias) {
    biasOffset = 0.3f * bias;
}

void TubeModel::prepare(float sr2) {
    dcBlock.coef = onePoleCoef(12.0f, sr2);
    lowpass.coef = onePoleCoef(std::min(0.45f * sr2, 6500.0f), sr2);
}

void TubeModel::configure(float drive, float bias) {
    q = std::min(0.18f * bias - 0.2f, -0.02f);
    dist = 1.0f + 15.0f * drive;
    offset = q / (1.0f - std::exp(dist * q));
}

void TubeModel::clear() {
    dcBlock.clear();
    lowpass.clear();
}

ValveCurve ValveCurve::make(float g, float bias) {
    ValveCurve c;
    c.gain = std::max(g, 0.1f);
    c.atanGain = g < 0.1f ? 0.09966865f : std::atan(c.gain);
    c.gridBias = 0.12f + 0.2f * bias;
    return c;
}

void ValveStackModel::prepare(float sr2) {
    for (int k = 0; k < kStages; ++k) {
        dcBlock[k].coef = onePoleCoef(12.0f, sr2);
        shelf[k].coef = onePoleCoef(88.0f, sr2);
    }
    tone500.coef = onePoleCoef(500.0f, sr2);
    tone4000.coef = onePoleCoef(4000.0f, sr2);
}

void ValveStackModel::configure(float drive, float bias) {
    stage = ValveCurve::make(1.0f + drive, bias);
}

void ValveStackModel::clear() {
    for (int k = 0; k < kStages; ++k) {
        dcBlock[k].clear();
        shelf[k].clear();
    }
    tone500.clear();
    tone4000.clear();
}

FuzzCurve FuzzCurve::make(float g, float asymmetry) {
    FuzzCurve c;
    c.gain = g;
    c.k = std::clamp(1.0f - 0.65f * asymmetry, 0.2f, 1.8f);
    c.denPos = 1.0f - std::exp(-g);
    c.denNeg = 1.0f - std::exp(-g / c.k);
    return c;
}

void FuzzModel::configure(float drive, float bias) {
    curve = FuzzCurve::make(4.0f * drive + 0.8f, std::min(1.0f, 0.5f * bias + 0.7f));
}

void RectifierModel::prepare(float sr2) {
    dcBlock.coef = onePoleCoef(30.0f, sr2);
}

void RectifierModel::configure(float drive, float bias) {
    amount = drive;
    wave = std::clamp(0.5f * bias + 0.5f, 0.0f, 1.0f);
}

void CrushModel::configure(float drive, float bias) {
    step = 2.0f / (std::exp2(9.0f - 7.0f * drive) - 1.0f);
    offset = step * bias * 0.5f;
}

void GermaniumModel::prepare(float sr2) {
    inputHp.coef = onePoleCoef(23.5f, sr2);
    output.coef = onePoleCoef(15900.0f, sr2);
}

void GermaniumModel::configure(float drive, float bias, float sr2) {
    // G = 1 + 1 MOhm / (4.7 kOhm + the drive pot, 1 MOhm on an exponential taper): about 2 at
    // no drive, 214 at full drive.
    gain = 1.995322f * std::pow(107.13357f, drive);
    gainMinusOne = gain - 1.0f;
    // The bias stretches one diode's curve: the positive side for a positive bias.
    constexpr float kVt = kDiodeVolts;
    diodes = DiodePair::make(kDiodeAmps, bias > 0.0f ? (1.0f + bias) * kVt : kVt, kDiodeAmps,
                             bias < 0.0f ? (1.0f - bias) * kVt : kVt);
    // The feedback resistor is 1 MOhm / (G - 1) across 47 nF.
    const double rcHz = 1.0 / (6.283185307 * (1e6 / static_cast<double>(gainMinusOne)) * 4.7e-8);
    rc.coef = onePoleCoef(static_cast<float>(rcHz), sr2);
    // The op-amp's 1 MHz gain-bandwidth product, held below the oversampled Nyquist.
    bandwidth.coef = onePoleCoef(std::min(0.45f * sr2, 1e6f / gain), sr2);
}

void GermaniumModel::clear() {
    inputHp.clear();
    rc.clear();
    bandwidth.clear();
    output.clear();
}

void CrunchModel::prepare(float sr2) {
    input.coupling.coef = onePoleCoef(62.0f, sr2);
    input.feedback.coef = onePoleCoef(49.79817f, sr2);
    output.coef = onePoleCoef(7300.0f, sr2);
}

void CrunchModel::configure(float drive, float bias, float sr2) {
    // The drive pot (250 kOhm, exponential taper) adds to 10 kOhm: R from 14.7 to 382.
    r = 15.705882f * std::pow(24.40824f, drive) - 1.0f;
    conductance = 1.0f / (kInputOhms * r);
    // The bias shifts the balance of the two diodes by up to 35 % either way.
    constexpr float kBiasReach = 0.35f;
    diodes = DiodePair::make(kUpAmps, kUpVolts * (1.0f + kBiasReach * bias), kDownAmps,
                             kDownVolts * (1.0f - kBiasReach * bias));
    // The op-amp's 10 MHz gain-bandwidth product over the stage's gain R + 1.
    bandwidth.coef = onePoleCoef(std::min(0.45f * sr2, 1e7f / (r + 1.0f)), sr2);
}

void CrunchModel::clear() {
    input.clear();
    bandwidth.clear();
    output.clear();
}

void LeadModel::prepare(float sr2) {
    input.coupling.coef = onePoleCoef(62.0f, sr2);
    input.feedback.coef = onePoleCoef(412.96042f, sr2);
    lp9400.coef = onePoleCoef(9400.0f, sr2);
    hp156.coef = onePoleCoef(156.0f, sr2);
    lp884.coef = onePoleCoef(884.0f, sr2);
    lp7200.coef = onePoleCoef(7200.0f, sr2);
    lp3400.coef = onePoleCoef(3400.0f, sr2);
}

void LeadModel::configure(float drive, float bias) {
    // The drive pot: 250 kOhm on a square-law taper, never below 50 Ohm, over 4.7 kOhm.
    r = std::max(0.010638298f, 53.19149f * drive * drive);
    conductance = 1.0f / (kInputOhms * r);
    // The bias shifts the balance of the third pair by up to 35 % either way.
    constexpr float kBiasReach = 0.35f;
    diodes = DiodePair::make(kDiodeAmps, 0.093f * (1.0f + kBiasReach * bias), kDiodeAmps,
                             0.0465f * (1.0f - kBiasReach * bias));
}

void LeadModel::clear() {
    input.clear();
    lp9400.clear();
    hp156.clear();
    lp884.clear();
    lp7200.clear();
    lp3400.clear();
}

} // namespace mirzobaltek
