/*
 * Implements the distortion stage. prepare fixes the filters' corner and the circuit models'
 * doubled rate. setParams clamps the settings, configures only the chosen model and rescales its
 * curve, and process sends each sample through that model. Every model but Soft Clip is
 * zero-stuffed to twice the rate through two low-pass sections and decimated through two more.
 * withModel turns the runtime type into a compile-time one, so a block loop holds no switch. The
 * gains derived in setParams (preGain, makeup, outGain) are the state process reads, and settingIs
 * lets repeated calls with unchanged values skip the rescan.
 */
#include "dsp/drive.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>

namespace mirzobaltek {

namespace {

// Input gain slope (preGain = 1 + slope x drive) and fixed output level of each model.
struct ModelLevels {
    float preGainSlope;
    float outGain;
};

// Row i belongs to the model whose enum value is i. For example, row 0 at drive 0.5 gives preGain
// 1 + 23 x 0.5 = 12.5.
constexpr ModelLevels kModelLevels[kDriveModelCount] = {
    {23.0f, 1.0f}, {0.9f, 1.2f},  {1.2f, 1.34f}, {0.25f, 3.3f}, {0.0f, 1.12f},
    {2.0f, 1.65f}, {0.0f, 1.56f}, {0.0f, 1.52f}, {0.0f, 1.24f}, {0.0f, 1.33f},
};

// Limits the RMS-matched makeup to 8x (about 18 dB), so a curve that is nearly silent at the probe
// level is not boosted without bound.
constexpr float kMaxMakeup = 8.0f;

// Any enum value outside 0 .. kDriveModelCount - 1 becomes SoftClip, which keeps the kModelLevels
// lookup in bounds.
DriveModel modelOrSoftClip(DriveModel modelType) {
    const auto index = static_cast<std::int32_t>(modelType);
    return index >= 0 && index < kDriveModelCount ? modelType : DriveModel::SoftClip;
}

// The normalisation matches the energy of these 64 points of a sine at 0.55 before and after
// the curve. Built once while the library loads.
const std::array<float, 64> kSineProbe = [] {
    // One full cycle sampled at 64 points, whose input energy is 0.55 x 0.55 x 32 = 9.68.
    std::array<float, 64> t{};
    for (std::size_t j = 0; j < t.size(); ++j)
        t[j] = 0.55f * std::sin(6.2831855f * static_cast<float>(j) / 64.0f);
    return t;
}();

} // namespace

DriveStage::DriveStage() {
    prepare(48000.0);
}

void DriveStage::prepare(double rate) {
    // A NaN rate fails the comparison and also falls back to 48000.
    sampleRate = rate > 0.0 ? rate : 48000.0;
    const float sr2 = static_cast<float>(2.0 * sampleRate);
    // Corner at 0.45 x the base rate, i.e. 0.225 of the doubled rate, whatever the rate.
    const float g = std::tan(3.14159265f * 0.225f);
    for (SvfLowpass& s : sections)
        s.setTan(g);
    tube.prepare(sr2);
    valveStack.prepare(sr2);
    rectify.prepare(sr2);
    germanium.prepare(sr2);
    crunch.prepare(sr2);
    lead.prepare(sr2);
    // Rate-dependent coefficients of the circuit models are set by the next setParams.
    normalised = false;
    setParams(type, drive, bias, mix);
    reset();
}

void DriveStage::reset() {
    for (SvfLowpass& s : sections)
        s.clear();
    tube.clear();
    valveStack.clear();
    rectify.clear();
    germanium.clear();
    crunch.clear();
    lead.clear();
}

bool DriveStage::settingIs(DriveModel modelType, float driveAmount, float biasAmount) const {
    return normalised && modelOrSoftClip(modelType) == type &&
           std::clamp(driveAmount, 0.0f, 1.0f) == drive &&
           std::clamp(biasAmount, -1.0f, 1.0f) == bias;
}

void DriveStage::setParams(DriveModel modelType, float driveAmount, float biasAmount,
                           float mixAmount) {
    // Stored before the early return, so a change to the mix alone never triggers the rescan.
    mix = std::clamp(mixAmount, 0.0f, 1.0f);
    // The engine calls this on every parameter change; the scans below only depend on these.
    if (settingIs(modelType, driveAmount, biasAmount)) return;
    type = modelOrSoftClip(modelType);
    drive = std::clamp(driveAmount, 0.0f, 1.0f);
    bias = std::clamp(biasAmount, -1.0f, 1.0f);

    const float sr2 = static_cast<float>(2.0 * sampleRate);
    const ModelLevels& levels = kModelLevels[static_cast<std::size_t>(type)];
    preGain = 1.0f + levels.preGainSlope * drive;
    // Only the selected model is configured here. Switching to another model changes type, so
    // settingIs fails and that model is configured in its turn.
    switch (type) {
    case DriveModel::Overdrive:
        overdrive.configure(drive, bias);
        break;
    case DriveModel::Tube:
        tube.configure(drive, bias);
        break;
    case DriveModel::ValveStack:
        valveStack.configure(drive, bias);
        break;
    case DriveModel::Fuzz:
        fuzz.configure(drive, bias);
        break;
    case DriveModel::Rectifier:
        rectify.configure(drive, bias);
        break;
    case DriveModel::Crush:
        crusher.configure(drive, bias);
        break;
    case DriveModel::Germanium:
        germanium.configure(drive, bias, sr2);
        break;
    case DriveModel::Crunch:
        crunch.configure(drive, bias, sr2);
        break;
    case DriveModel::Lead:
        lead.configure(drive, bias);
        break;
    default:
        break;
    }
    // normalise changes makeup only under some of its conditions and otherwise leaves it as set
    // here, so it must start from 1. outGain is the model's fixed level, applied after the curve.
    makeup = 1.0f;
    outGain = 1.0f;
    normalise();
    outGain = levels.outGain;
    normalised = true;
}

void DriveStage::normalise() {
    float peak = 0.0f;
    // 33 magnitudes from 0 to 0.8, each at both polarities. These 66 evaluations plus the 64 of
    // the probe make the roughly 130 evaluations of a renormalisation.
    for (int i = 0; i <= 32; ++i) {
        const float x = 0.8f * static_cast<float>(i) / 32.0f;
        peak = std::max({peak, std::fabs(rawShape(x)), std::fabs(rawShape(-x))});
    }
    if (type == DriveModel::SoftClip) {
        // Soft Clip is only ever turned down: a peak of 1.0 gives makeup 0.8, while a peak of 0.5
        // leaves it at 1.
        if (peak > 0.000001f) makeup = std::min(1.0f, 0.8f / peak);
        return;
    }
    // Keeps the scanned peak at 0.9 or below after makeup. A zero peak makes this infinite, but it
    // is then used only if it is at most 1, which never holds.
    const float cap = 0.9f / peak;
    // Match the RMS of a moderate sine before and after the curve.
    float energyIn = 0.0f;
    float energyOut = 0.0f;
    for (const float t : kSineProbe) {
        const float y = rawShape(t);
        energyIn += t * t;
        energyOut += y * y;
    }
    if (energyOut > 1e-9f) {
        // Input RMS over output RMS. A curve that doubles the probe gives h = 0.5; with h = 3 and
        // a peak of 0.5, cap is 1.8, so makeup becomes 1.8.
        const float h = std::sqrt(energyIn / energyOut);
        if (peak > 0.000001f) {
            makeup = std::min({h, cap, kMaxMakeup});
        } else if (h < 1.0f) {
            makeup = h;
        }
    } else if (peak > 0.000001f && cap <= 1.0f) {
        makeup = cap;
    }
}

float DriveStage::rawShape(float x) const {
    switch (type) {
    case DriveModel::Overdrive:
        return overdrive.shape(x, preGain);
    case DriveModel::Tube:
        return tube.shape(x, preGain);
    case DriveModel::ValveStack:
        return valveStack.shape(x, preGain);
    case DriveModel::Fuzz:
        return fuzz.shape(x, preGain);
    case DriveModel::Rectifier:
        return rectify.shape(x, preGain);
    case DriveModel::Crush:
        return crusher.shape(x, preGain);
    case DriveModel::Germanium:
        return germanium.shape(x, preGain);
    case DriveModel::Crunch:
        return crunch.shape(x, preGain);
    case DriveModel::Lead:
        return lead.shape(x, preGain);
    default:
        return softClip.shape(x, preGain);
    }
}

float DriveStage::shapeOnly(float x) const {
    return rawShape(x) * makeup;
}

// Each base-rate sample becomes the pair (2x, 0). Both halves pass through every section so the
// filter states stay continuous, and only the second decimated output is returned.
template <class Pair> float DriveStage::runOversampled(float x, Pair modelPair) {
    // Zero-stuffing halves the level of the wanted band; the 2 puts it back.
    float u[2];
    u[0] = sections[1].step(sections[0].step(2.0f * x));
    u[1] = sections[1].step(sections[0].step(0.0f));
    float y[2];
    modelPair(u, y);
    sections[3].step(sections[2].step(y[0]));
    return sections[3].step(sections[2].step(y[1]));
}

namespace {

// The per-sample models run their two oversampled samples one after the other.
template <class Model> auto inTurn(Model& model, float pre, float mk) {
    // The model is captured by reference and the gains by value. The lambda is consumed within the
    // same tick call.
    return [&model, pre, mk](const float(&u)[2], float(&y)[2]) {
        y[0] = model.tick(u[0], pre, mk);
        y[1] = model.tick(u[1], pre, mk);
    };
}

template <class Model> auto asPair(Model& model, float mk) {
    // preGain is not passed to these pair-based models.
    return [&model, mk](const float(&u)[2], float(&y)[2]) { model.tickPair(u, mk, y); };
}

} // namespace

template <DriveModel M> float DriveStage::tick(float x, float pre, float mk, float og) {
    using enum DriveModel;
    // The output level is applied after decimation, at the base rate.
    if constexpr (M == Overdrive) return runOversampled(x, inTurn(overdrive, pre, mk)) * og;
    if constexpr (M == Tube) return runOversampled(x, inTurn(tube, pre, mk)) * og;
    if constexpr (M == ValveStack) {
        // The stack ends in its own clipper, which already includes the output level.
        return runOversampled(x, [&](const float(&u)[2], float(&y)[2]) {
            y[0] = valveStack.tick(u[0], pre, mk, og);
            y[1] = valveStack.tick(u[1], pre, mk, og);
        });
    }
    if constexpr (M == Fuzz) return runOversampled(x, inTurn(fuzz, pre, mk)) * og;
    if constexpr (M == Rectifier) return runOversampled(x, inTurn(rectify, pre, mk)) * og;
    if constexpr (M == Crush) return runOversampled(x, inTurn(crusher, pre, mk)) * og;
    if constexpr (M == Germanium) return runOversampled(x, asPair(germanium, mk)) * og;
    if constexpr (M == Crunch) return runOversampled(x, asPair(crunch, mk)) * og;
    if constexpr (M == Lead) return runOversampled(x, asPair(lead, mk)) * og;
    // Runs at the base rate and never steps the sections, which keep whatever state they held.
    if constexpr (M == SoftClip) return og * softClip.shape(x, pre) * mk;
}

// Each case hands run a distinct integral_constant type, so run is instantiated once per model;
// the default branch covers SoftClip.
template <class Run> void DriveStage::withModel(Run run) {
    using enum DriveModel;
    switch (type) {
    case Overdrive:
        return run(std::integral_constant<DriveModel, Overdrive>{});
    case Tube:
        return run(std::integral_constant<DriveModel, Tube>{});
    case ValveStack:
        return run(std::integral_constant<DriveModel, ValveStack>{});
    case Fuzz:
        return run(std::integral_constant<DriveModel, Fuzz>{});
    case Rectifier:
        return run(std::integral_constant<DriveModel, Rectifier>{});
    case Crush:
        return run(std::integral_constant<DriveModel, Crush>{});
    case Germanium:
        return run(std::integral_constant<DriveModel, Germanium>{});
    case Crunch:
        return run(std::integral_constant<DriveModel, Crunch>{});
    case Lead:
        return run(std::integral_constant<DriveModel, Lead>{});
    default:
        return run(std::integral_constant<DriveModel, SoftClip>{});
    }
}

float DriveStage::process(float x) {
    float y = 0.0f;
    // The single-sample path selects the model on every call.
    withModel([&](auto model) { y = tick<model.value>(x, preGain, makeup, outGain); });
    return y;
}

void DriveStage::process(const float* in, float* out, std::uint32_t n) {
    // Locals: a store through out could alias the members, which would then be read again.
    const float pre = preGain;
    const float mk = makeup;
    const float og = outGain;
    withModel([&](auto model) {
        for (std::uint32_t i = 0; i < n; ++i)
            out[i] = tick<model.value>(in[i], pre, mk, og);
    });
}

float DriveStage::rectifier(float s, float biasAmount, float amount) {
    // Maps bias -1, 0 and +1 to a blend of 0, 0.5 and 1; the clamp holds out-of-range bias at the
    // ends.
    return rectifierCurve(s, std::clamp(0.5f * biasAmount + 0.5f, 0.0f, 1.0f), amount);
}

float DriveStage::diodeNode(float i, float g, float is1, float vt1, float is2, float vt2) {
    // The diode pair is rebuilt from the four parameters on every call.
    return DiodePair::make(is1, vt1, is2, vt2).solve(i, g);
}

} // namespace mirzobaltek
