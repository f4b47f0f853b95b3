/*
 * Reads the generator's parameters through the caller's real-value lookup into one GenSettings.
 * Scale and root are truncated to integers, and the steps value is clamped by stepCountFromValue.
 */
#include "pattern/generator_settings.h"

namespace mirzobaltek {

GenSettings generatorSettings(const RealValueOf& realOf) {
    GenSettings g;
    g.seed = seedFromValue(realOf(kParamRandSeed));
    g.scale = static_cast<std::int32_t>(realOf(kParamRandScale));
    g.root = static_cast<std::int32_t>(realOf(kParamRandRoot));
    g.length = stepCountFromValue(realOf(kParamSeqSteps));
    g.noteDensity = realOf(kParamRandNotes);
    g.accentDensity = realOf(kParamRandAccent);
    g.slideDensity = realOf(kParamRandSlide);
    g.octaveDensity = realOf(kParamRandOctave);
    g.vibratoDensity = realOf(kParamRandVibrato);
    return g;
}

} // namespace mirzobaltek
