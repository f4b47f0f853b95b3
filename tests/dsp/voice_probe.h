// Rendering and measuring helpers shared by the voice's sound and filter tests.
#pragma once

#include "dsp/acid_engine.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mirzobaltek::voiceprobe {

using Signal = std::vector<float>;

AcidEngine makeEngine(const EngineParams& p, double rate);

// The left channel of frames samples rendered in blocks; fails the running test when the right
// channel differs from it.
Signal render(AcidEngine& e, std::size_t frames, std::uint32_t block = 256);

std::size_t samplesOf(double seconds, double rate);

// A plain voice: no envelope on the cutoff, no resonance, the drive stage bypassed, the
// amplifier held at full level, so the output is the oscillator through a flat path.
EngineParams flatParams(float cutoffHz = 30000.0f);

// Amplitude of the component at hz over n samples from `from`, Hann-windowed to keep leakage
// from other partials away.
double toneAmplitude(const Signal& x, std::size_t from, std::size_t n, double hz, double rate);

double rms(const Signal& x, std::size_t from, std::size_t to);

// First difference energy over signal energy in [from, to): rises with the share of upper
// partials.
double brightness(const Signal& x, std::size_t from, std::size_t to);

// Rising zero crossings in [from, to), interpolated between samples.
std::vector<double> risingCrossings(const Signal& x, std::size_t from, std::size_t to);

// Frequency from the rising zero crossings in [from, to); 0 with fewer than two.
double measuredHz(const Signal& x, std::size_t from, std::size_t to, double rate);

} // namespace mirzobaltek::voiceprobe
