#include "dsp/delay.h"

namespace mirzobaltek {

void DelayStage::prepare(double rate) {
    sampleRate = rate > 0.0 ? rate : 48000.0;
}

void DelayStage::reset() {}

void DelayStage::setParams(bool, std::int32_t, float, float, float, float) {}

void DelayStage::process(float*, float*, std::uint32_t) {}

float DelayStage::loopClip(float x) {
    return x;
}

} // namespace mirzobaltek
