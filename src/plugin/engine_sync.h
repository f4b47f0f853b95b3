#pragma once

// The parameters in the units the sound needs: the voice's EngineParams record and the delay's
// settings, both from real values (plain value plus modulation, mapped).
//
// Threads: whoever holds the values. The process call builds both from the applied values on the
// audio thread; the tail extension builds the delay's from the shown values on the host's main
// thread.

#include "dsp/delay.h"
#include "dsp/engine_params.h"
#include "params/param_choices.h"
#include "params/param_ids.h"
#include "params/param_store.h"

namespace mirzobaltek {

// The delay's settings as the process call hands them to the stage.
struct DelaySettings {
    bool on = false;
    DelayRouting mode = DelayRouting::Stereo;
    float seconds = 0.0f;
    float feedback = 0.0f;
    float mix = 0.0f;
    float width = 0.0f;
};

// The tempo a synced delay assumes until the host has given one.
inline constexpr double kDefaultTempo = 120.0;

EngineParams engineParamsFrom(const ParamStore& params);

// From realOf(id), the real value of parameter id; a synced time follows tempo (BPM).
template <typename RealOf> DelaySettings delaySettingsFrom(RealOf&& realOf, double tempo) {
    if (!(tempo > 1.0)) tempo = kDefaultTempo;
    const double seconds =
        choiceOf<DelaySync>(realOf(kParamDelaySync)) == DelaySync::Synced
            ? delayDivisionBeats(static_cast<int>(realOf(kParamDelayDiv))) * 60.0 / tempo
            : realOf(kParamDelayTime) * 0.001;
    DelaySettings d;
    d.on = realOf(kParamDelayOn) != 0.0;
    d.mode = choiceOf<DelayRouting>(realOf(kParamDelayMode));
    d.seconds = static_cast<float>(seconds);
    d.feedback = static_cast<float>(realOf(kParamDelayFeedback) * 0.01);
    d.mix = static_cast<float>(realOf(kParamDelayMix));
    d.width = static_cast<float>(realOf(kParamDelayWidth) * 0.01);
    return d;
}

} // namespace mirzobaltek
