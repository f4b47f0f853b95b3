#pragma once

// The generator's settings as the instrument's parameters give them, for everything that writes
// a pattern from the GENERATOR panel (the editor's GEN and seed buttons).

#include "params/param_table.h"
#include "pattern/generator.h"

namespace mirzobaltek {

// The seed, the scale, the root and the five densities of the generator's parameters, and the
// length the sequencer plays (its steps parameter), from their real values.
GenSettings generatorSettings(const RealValueOf& realOf);

} // namespace mirzobaltek
