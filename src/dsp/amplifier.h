#pragma once
// The voice's amplifier. While the gate is open its peak falls from 1 towards the sustain level
// (to a tenth of the way in the decay time) and the level follows peak x gain through a one-pole
// attack; an accented note rises with a fixed 2.2 ms attack whatever the soft-attack setting.
// When the gate closes the level releases towards 0 with a fixed 6 ms constant.
//   gate open:   peak = (peak - sustain) decay + sustain;  level += (peak gain - level) attack
//   gate closed: level += (0 - level) release
// setCoefficients on every parameter change, tick once per sample.

#include <cmath>

#include "dsp/engine_params.h"

namespace mirzobaltek {

struct Amplifier {
    static constexpr float kAccentAttackSec = 0.0022f;
    static constexpr float kReleaseSec = 0.006f;
    static constexpr float kLn10 = 2.3025851f; // the decay time is to a tenth

    // Coefficients.
    float attackCoef = 0.0f;
    float accentAttackCoef = 0.0f;
    float releaseCoef = 0.0f;
    float decayCoef = 0.0f;
    float sustain = 0.0f;
    float accentGain = 0.9f; // extra gain of an accented note at full accent

    // State.
    float level = 0.0f;
    float peak = 0.0f;

    void setCoefficients(const EngineParams& p, float sr) {
        attackCoef =
            p.softAttackSec <= 0.0f ? 1.0f : 1.0f - std::exp(-1.0f / (p.softAttackSec * sr));
        accentAttackCoef = 1.0f - std::exp(-1.0f / (sr * kAccentAttackSec));
        releaseCoef = 1.0f - std::exp(-1.0f / (sr * kReleaseSec));
        const float tau = p.ampDecaySec / kLn10;
        decayCoef = tau <= 0.0f ? 0.0f : std::exp(-1.0f / (tau * sr));
        sustain = p.ampSustain;
        accentGain = p.accGain;
    }
    // Silence at once; coefficients stay.
    void reset() { level = peak = 0.0f; }
    // A note that does not glide: the peak starts again from the top while the level rises from
    // wherever it is.
    void restart() { peak = 1.0f; }

    // The gain of a note with this accent level (0 when not accented).
    float gainFor(float accentLevel) const { return 1.0f + accentLevel * accentGain; }
    float attackFor(bool accented) const { return accented ? accentAttackCoef : attackCoef; }

    // One sample; gain and attack from gainFor and attackFor.
    [[gnu::always_inline]] float tick(bool gateOpen, float gain, float attack) {
        if (gateOpen) {
            peak = (peak - sustain) * decayCoef + sustain;
            level += (peak * gain - level) * attack;
        } else {
            level += (0.0f - level) * releaseCoef;
        }
        return level;
    }
};

} // namespace mirzobaltek
