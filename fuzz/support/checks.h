#pragma once

// Invariants shared by the fuzz targets. A broken invariant prints what broke and aborts, so
// libFuzzer keeps the input as a crash artifact like any sanitizer report.

#include <cstdint>
#include <string_view>

#include "pattern/pattern.h"
#include "presets/core/preset_text.h"

namespace mbfuzz {

// Aborts with "invariant broken: <what>" unless ok.
void require(bool ok, std::string_view what);

// id names one of the instrument's parameters and value is a finite plain value in its range.
void requirePlainValue(std::uint32_t id, double value);

// Every value of a parsed preset is a plain value of the instrument in range.
void requirePresetValues(const plugincore::PresetData& preset);

// A packed step as the packer writes it: unpacking and packing again gives the same word.
bool canonicalStep(std::uint16_t word);

// Steps canonical, chain modes among the chain labels and repeats within 1..256.
void requirePatternData(const mirzobaltek::PatternData& data);

// Values and text equal field by field (values compared bit for bit).
bool samePreset(const plugincore::PresetData& a, const plugincore::PresetData& b);
bool samePattern(const mirzobaltek::PatternData& a, const mirzobaltek::PatternData& b);

} // namespace mbfuzz
