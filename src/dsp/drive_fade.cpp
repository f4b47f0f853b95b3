/*
 * Crossfades the drive stage between settings: follow starts a crossfade or parks a setting while
 * one runs, and reset or setParams end any crossfade at once.
 */
#include "dsp/drive_fade.h"

#include <algorithm>

namespace mirzobaltek {

void DriveFade::prepare(double rate) {
    live.prepare(rate);
    fadeLength = rampSamples(kCrossfadeSeconds, static_cast<float>(live.sampleRate));
    fade.snap(1.0f);
    waiting = false;
}

void DriveFade::reset() {
    // A parked setting is applied before the states clear, so reset never drops it.
    if (waiting) live.setParams(waitModel, waitDrive, waitBias, live.mix);
    waiting = false;
    fade.snap(1.0f);
    live.reset();
}

void DriveFade::setParams(DriveModel model, float drive, float bias, float mix) {
    waiting = false;
    fade.snap(1.0f);
    live.setParams(model, drive, bias, mix);
}

void DriveFade::follow(DriveModel model, float drive, float bias, float mix) {
    // The mix, clamped to 0..1, takes effect at once, even mid-crossfade.
    live.mix = std::clamp(mix, 0.0f, 1.0f);
    if (fade.moving()) {
        waiting = true;
        waitModel = model;
        waitDrive = drive;
        waitBias = bias;
        return;
    }
    waiting = false;
    if (!live.settingIs(model, drive, bias)) crossfadeTo(model, drive, bias);
}

void DriveFade::crossfadeTo(DriveModel model, float drive, float bias) {
    leaving = live;
    live.setParams(model, drive, bias, live.mix);
    // Only a model change clears the states; a drive or bias change keeps them.
    if (live.type != leaving.type) live.reset();
    fade.snap(0.0f);
    fade.moveTo(1.0f, fadeLength);
}

} // namespace mirzobaltek
