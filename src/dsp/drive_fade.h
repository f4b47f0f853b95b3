#pragma once
// DriveFade: the drive stage as the voice plays it while its setting changes. A new model, drive
// or bias changes the curve between two samples, a click on anything but silence; instead the
// stage as it was renders on beside the stage with the new setting, and the output crossfades
// from the one to the other over kCrossfadeSeconds. A setting that arrives during a crossfade
// waits for its end, so at most two settings sound at once and the stage renormalises at most
// once per crossfade however fast the host automates it. A new model starts from cleared filter
// states, as it does after prepare; a new drive or bias keeps the states it has.
//   out = from + (to - from) g,  g: 0 -> 1 over the crossfade
// The dry/wet mix stays with the voice, which ramps it (ramp.h).

#include <cstdint>

#include "dsp/drive.h"
#include "dsp/ramp.h"

namespace mirzobaltek {

struct DriveFade {
    // Main thread, at activation: the rate for both stages and the crossfade.
    void prepare(double rate);
    // Clears the states; a crossfade under way or a setting waiting for one arrives at once.
    void reset();
    // The setting at once, with no crossfade: nothing has been heard yet, or the stage is not
    // heard.
    void setParams(DriveModel model, float drive, float bias, float mix);
    // The setting through a crossfade, or after the one under way.
    void follow(DriveModel model, float drive, float bias, float mix);
    // Before every sub-block: a setting that waited for the last crossfade sets off.
    void beginSubBlock() {
        if (waiting && !fade.moving()) {
            waiting = false;
            if (!live.settingIs(waitModel, waitDrive, waitBias))
                crossfadeTo(waitModel, waitDrive, waitBias);
        }
    }
    bool fading() const { return fade.moving(); }
    // The stage with the newest setting: what is heard once a crossfade is over.
    const DriveStage& stage() const { return live; }

    // One base-rate sample in, the wet sample out.
    float process(float x) {
        if (!fade.moving()) return live.process(x);
        const float from = leaving.process(x);
        const float to = live.process(x);
        return from + (to - from) * fade.next();
    }
    // The same for n samples.
    void process(const float* in, float* out, std::uint32_t n) {
        if (!fade.moving()) {
            live.process(in, out, n);
            return;
        }
        // Each stage over a chunk with its model picked once, then the blend.
        constexpr std::uint32_t kChunk = 16;
        for (std::uint32_t done = 0; done < n; done += kChunk) {
            const std::uint32_t m = n - done < kChunk ? n - done : kChunk;
            float from[kChunk];
            leaving.process(in + done, from, m);
            live.process(in + done, out + done, m);
            for (std::uint32_t i = 0; i < m; ++i)
                out[done + i] = from[i] + (out[done + i] - from[i]) * fade.next();
        }
    }

private:
    void crossfadeTo(DriveModel model, float drive, float bias);

    DriveStage live;
    DriveStage leaving;
    LinearRamp fade; // 0 -> 1: the share of live
    std::uint32_t fadeLength = 1;
    bool waiting = false;
    DriveModel waitModel = DriveModel::SoftClip;
    float waitDrive = 0.0f;
    float waitBias = 0.0f;
};

} // namespace mirzobaltek
