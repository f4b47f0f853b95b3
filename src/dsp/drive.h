#pragma once
// DriveStage: the distortion between the amplifier and the tone filter. Ten models (see
// drive_models.h and drive_models_circuit.h); all but Soft Clip run at twice the base rate
// behind four state-variable low-pass sections. setParams renormalises the chosen model so
// that more drive means a denser sound at a similar loudness, not just a louder one.
// The caller mixes dry and wet; process returns the wet signal only.

#include "dsp/drive_models.h"
#include "dsp/drive_models_circuit.h"

#include <cstdint>

namespace mirzobaltek {

struct DriveStage {
    enum Model : std::int32_t {
        kSoftClip = 0,
        kOverdrive,
        kTube,
        kValveStack,
        kFuzz,
        kRectifier,
        kCrush,
        kGermanium,
        kCrunch,
        kLead,
        kModelCount
    };

    DriveStage();

    // Stores the rate (48000 if <= 0), computes the fixed coefficients at 2x and clears states.
    void prepare(double rate);
    // Clears every filter state; coefficients and parameters stay.
    void reset();
    // Audio thread, allocation-free. Types outside 0..9 become Soft Clip; values are clamped.
    void setParams(std::int32_t modelType, float driveAmount, float biasAmount, float mixAmount);
    // One base-rate sample in, the wet sample out.
    float process(float x);

    // Stateless curves.
    static float softClipLegacy(float x);
    static float overdriveDafx(float s);
    static float tubeDafx(float s, float q, float dist, float offset);
    static float fuzzDafx(float s, float g, float asymmetry);
    static float rectifier(float s, float bias, float amount);
    static float crush(float s, float step, float offset);
    static float valveStage(float s, float g, float bias);
    static float diodeNode(float i, float g, float is1, float vt1, float is2, float vt2);
    // Curves of the current model's settings (no filter state involved).
    float sd2Shape(float x) const; // Crunch or Lead, per the current type
    float germaniumShape(float x) const;
    float shapeOnly(float x) const; // static curve of the current model, times makeup

    double sampleRate = 48000.0;
    std::int32_t type = kSoftClip;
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
};

} // namespace mirzobaltek
