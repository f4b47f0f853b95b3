#pragma once

// ABL pattern files turned into a pattern bank and a preset. Two forms are read: a text of
// step lines (four tokens NOTE GATE SLIDE ACCENT, or six PITCH DOWN UP SLIDE ACCENT GATE) with
// comment lines that may separate patterns or carry knob settings, and an XML patch whose step
// properties are searched for rather than parsed. A companion parameter file adds knob settings
// of its own. Knob settings land on this instrument's parameters through mapKnobs.
//
// The files are untrusted: anything that does not fit is ignored, and memory use does not grow
// with what the file holds beyond the 64 patterns an import can keep.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "interchange/midifile_import.h"
#include "presets/core/preset_text.h"

namespace mirzobaltek {

// A knob setting as found in a file: the name in lower case and the number written for it.
struct AblKnob {
    std::string name;
    double value = 0;
};

// Resets out completely, then reads either form; name becomes the preset name.
bool parseAblPattern(const char* data, std::size_t size, const std::string& name, AblImport& out,
                     std::string& error);

// Reads knob settings of the form "Name" = value from a companion parameter text into
// out.preset. False when data is null or no setting was found.
bool applyAblParams(const char* data, std::size_t size, AblImport& out);

// The preset text of an import, with its pattern section.
std::string ablPresetText(const AblImport& import);

// Lays the knobs onto the preset's parameter values in order; a later knob for the same
// parameter wins and names this instrument has no place for are ignored.
void mapKnobs(const std::vector<AblKnob>& knobs, plugincore::PresetData& preset);

// Stores a knob position x (clamped to 0..1, not-a-number as 0) as the parameter's plain value:
// the span of a plain range, rounded for integer and list parameters, x itself for fractions
// and logarithmic positions.
void mapNormalized(plugincore::PresetData& preset, std::uint32_t id, double x);

} // namespace mirzobaltek
