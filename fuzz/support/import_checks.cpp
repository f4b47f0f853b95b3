/*
 * Checks an accepted import in two stages. First it checks the import itself: the pattern count
 * and longest length fit the bank, the pattern data is valid, no step is stored outside the
 * imported area, and the preset values are in range under the given name. Then it writes the
 * import as preset text with ablPresetText and parses that text back. The parsed bank and name
 * must match exactly, and each parameter's first value must come back within the rounding the text
 * applies.
 */
#include "support/import_checks.h"

#include <algorithm>
#include <cmath>

#include "interchange/patternimport.h"
#include "params/param_table.h"
#include "presets/instrument_presets.h"
#include "support/checks.h"

namespace mbfuzz {

namespace {

using mirzobaltek::kEmptyStep;
using mirzobaltek::kPatternCount;
using mirzobaltek::kStepCount;

// Real values as the preset text writes them: three decimals below 1, then one fewer per decade.
bool closeAfterText(std::uint32_t id, double a, double b) {
    // Values are compared in real units from paramToReal, because those are what the text writes.
    const plugincore::ParamDesc& desc = mirzobaltek::kParams[id];
    const double ra = plugincore::paramToReal(desc, a);
    const double rb = plugincore::paramToReal(desc, b);
    // Worked tolerance: with ra = 100 it is about 0.5005, and with ra = 0.5 it is 0.003; the 1e-9
    // absorbs floating-point error near zero.
    return std::fabs(ra - rb) <= 0.0005 + 0.005 * std::fabs(ra) + 1e-9;
}

// Finds the first value with this id by a linear scan, or returns null.
const plugincore::PresetValue* firstValue(const plugincore::PresetData& preset, std::uint32_t id) {
    const auto it = std::find_if(preset.values.begin(), preset.values.end(),
                                 [id](const plugincore::PresetValue& v) { return v.id == id; });
    return it == preset.values.end() ? nullptr : &*it;
}

} // namespace

void requireImport(const mirzobaltek::AblImport& import, const std::string& name) {
    require(import.patternCount >= 1 && import.patternCount <= kPatternCount,
            "an import of no patterns or of more than the bank holds");
    require(import.maxLength >= 1 && import.maxLength <= kStepCount,
            "an import's longest pattern is empty or longer than 128 steps");
    require(import.clampedNotes >= 0, "a negative count of clamped notes");
    require(import.data.hasSteps, "an import without steps");
    requirePatternData(import.data);
    for (int p = 0; p < kPatternCount; ++p) {
        for (int s = 0; s < kStepCount; ++s) {
            // Steps are stored pattern-major. With patternCount 2 and maxLength 16, pattern 1 step
            // 20 and every step of pattern 2 must stay kEmptyStep.
            const bool used = p < import.patternCount && s < import.maxLength;
            if (!used)
                require(import.data.bank[static_cast<std::size_t>(p * kStepCount + s)] ==
                            kEmptyStep,
                        "a step stored past the imported patterns");
        }
    }
    requirePresetValues(import.preset);
    require(import.preset.name == name, "the import lost its name");

    const std::string text = mirzobaltek::ablPresetText(import);
    plugincore::PresetData preset;
    mirzobaltek::PatternData pattern;
    std::string error;
    require(mirzobaltek::parsePreset(text.data(), text.size(), preset, &pattern, error),
            "an import's preset text does not read");
    require(pattern.bank == import.data.bank, "an import's bank changed through its text");
    require(preset.name == import.preset.name, "an import's name changed through its text");
    for (const plugincore::PresetValue& v : import.preset.values) {
        // For a repeated id only the first value is checked, since firstValue on the parsed preset
        // also finds only the first one.
        if (firstValue(import.preset, v.id) != &v) continue;
        const plugincore::PresetValue* back = firstValue(preset, v.id);
        require(back != nullptr, "a value of an import is missing from its text");
        require(closeAfterText(v.id, v.value, back->value),
                "a value of an import moved through its text");
    }
}

} // namespace mbfuzz
