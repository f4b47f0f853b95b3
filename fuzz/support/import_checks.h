#pragma once

// Invariants of a pattern import (MIDI file or ABL pattern), shared by the interchange targets.

#include <string>

#include "interchange/midifile_import.h"

namespace mbfuzz {

// The import's shape (1..64 patterns of 1..128 steps, nothing stored past them, canonical
// steps), its values in range, and its preset text reading back to the same bank and, within
// the text's rounding, the same values.
void requireImport(const mirzobaltek::AblImport& import, const std::string& name);

} // namespace mbfuzz
