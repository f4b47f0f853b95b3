#pragma once
// DriveStage: the distortion between the amplifier and the tone filter. Ten models (see
// drive_models.h and drive_models_circuit.h); all but Soft Clip run at twice the base rate
// behind four state-variable low-pass sections. setParams renormalises the chosen model so
// that more drive means a denser sound at a similar loudness, not just a louder one.
// The caller mixes dry and wet; process returns the wet signal only.

#include "dsp/drive_models.h"
#include "dsp/drive_models_circuit.h"
#include "dsp/engine_choices.h"

namespace mirzobaltek {

struct DriveStage {
    DriveStage();

    // Stores the rate (48000 if <= 0), computes the fixed coefficients at 2x and clears states.
    void prepare(double rate);
    // Clears every filter state; coefficients and parameters stay.
    void reset();
    // Audio thread, allocation-free. A model outside the list becomes Soft Clip; values are
    // clamped. A change of model, drive or bias renormalises (about 130 curve evaluations).
    void setParams(DriveModel modelType, float driveAmount, float biasAmount, float mixAmount);
    // Whether setParams with these would keep the curve as it is.
    bool settingIs(DriveModel modelType, float driveAmount, float biasAmount) const;
    // One base-rate sample in, the wet sample out.
    float process(float x);
    // The same for n samples; the model is picked once for all of them.
    void process(const float* in, float* out, std::uint32_t n);

    // Stateless curves: the rectifier's blend (bias -1 half-wave .. +1 full-wave) and the
    // diode-pair node solve.
    static float rectifier(float s, float bias, float amount);
    static float diodeNode(float i, float g, float is1, float vt1, float is2, float vt2);
    // Static curve of the current model, times makeup (no filter state involved).
    float shapeOnly(float x) const;

    double sampleRate = 48000.0;
    DriveModel type = DriveModel::SoftClip;
    float drive = 0.0f;
    float bias = 0.0f;
    float mix = 1.0f;
    float preGain = 1.0f;
    float makeup = 1.0f;
    float outGain = 1.0f;

    SoftClipModel softClip;
    OverdriveModel overdrive;
    TubeModel tube;
    ValveStackModel valveStack;
    FuzzModel fuzz;
    RectifierModel rectify;
    CrushModel crusher;
    GermaniumModel germanium;
    CrunchModel crunch;
    LeadModel lead;

    // 0, 1 upsample; 2, 3 downsample.
    SvfLowpass sections[4];

    // setParams skips the renormalisation when type, drive and bias did not change.
    bool normalised = false;

private:
    float rawShape(float x) const;
    void normalise();
    template <class Pair> float runOversampled(float x, Pair modelPair);
    template <DriveModel M> float tick(float x, float pre, float mk, float og);
    template <class Run> void withModel(Run run);
};

} // namespace mirzobaltek
