/*
 * Shared invariant checks for the fuzz targets. Every failing check goes through require, which
 * prints the broken invariant and aborts. Parameter values are checked by id against the parameter
 * table's range, and a preset is checked one value at a time. Pattern data is checked step by step
 * against a table of canonical words built once, and its chain settings against the chain-mode
 * parameter's labels and the repeat bounds. The same* helpers return a bool rather than aborting,
 * so each caller picks its own message.
 */
#include "support/checks.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "params/param_table.h"

namespace mbfuzz {

void require(bool ok, std::string_view what) {
    if (ok) return;
    // The string_view need not end in a NUL, so %.* prints exactly what.size() bytes.
    std::fprintf(stderr, "invariant broken: %.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}

void requirePlainValue(std::uint32_t id, double value) {
    const plugincore::ParamDesc* desc = mirzobaltek::paramById(id);
    require(desc != nullptr, "value for an unknown parameter id");
    // A NaN would also fail the range test; this separate check gives it its own message.
    require(!std::isnan(value), "a parameter value is NaN");
    require(value >= desc->minValue && value <= desc->maxValue, "a parameter value out of range");
}

void requirePresetValues(const plugincore::PresetData& preset) {
    for (const plugincore::PresetValue& v : preset.values)
        requirePlainValue(v.id, v.value);
}

bool canonicalStep(std::uint16_t word) {
    // Every word looked up once: the checks run over whole banks on every input.
    static const std::vector<bool> canonical = [] {
        // One entry per 16-bit word, filled on the first call only.
        std::vector<bool> table(65536);
        for (std::uint32_t w = 0; w < table.size(); ++w) {
            const auto v = static_cast<std::uint16_t>(w);
            // A word is canonical when unpacking it and packing it again gives the same word.
            table[w] = mirzobaltek::Step::unpack(v).pack() == v;
        }
        return table;
    }();
    return canonical[word];
}

void requirePatternData(const mirzobaltek::PatternData& data) {
    using mirzobaltek::kPatternCount;
    // The bank is checked only when steps were read, but the chain settings are always checked.
    if (data.hasSteps) {
        for (std::uint16_t word : data.bank)
            require(canonicalStep(word), "a parsed step is not canonical");
    }
    const plugincore::ParamDesc* chain = mirzobaltek::paramById(mirzobaltek::kParamChainMode);
    for (int p = 0; p < kPatternCount; ++p) {
        const auto i = static_cast<std::size_t>(p);
        // Chain modes index the chain labels, so with three labels only 0..2 pass.
        require(data.chainMode[i] >= 0 &&
                    data.chainMode[i] < static_cast<std::int32_t>(chain->labelCount),
                "a chain mode outside the chain labels");
        require(data.chainRepeat[i] >= mirzobaltek::kMinChainRepeat &&
                    data.chainRepeat[i] <= mirzobaltek::kMaxChainRepeat,
                "a chain repeat outside 1..256");
    }
}

bool samePreset(const plugincore::PresetData& a, const plugincore::PresetData& b) {
    if (a.name != b.name || a.author != b.author || a.description != b.description ||
        a.features != b.features || a.values.size() != b.values.size())
        return false;
    for (std::size_t i = 0; i < a.values.size(); ++i) {
        if (a.values[i].id != b.values[i].id ||
            std::memcmp(&a.values[i].value, &b.values[i].value, sizeof(double)) != 0)
            return false;
    }
    return true;
}

bool samePattern(const mirzobaltek::PatternData& a, const mirzobaltek::PatternData& b) {
    // The whole bank and chain arrays are compared even when their has-flags are false.
    return a.hasSteps == b.hasSteps && a.bank == b.bank && a.hasChain == b.hasChain &&
           a.chainMode == b.chainMode && a.chainRepeat == b.chainRepeat;
}

} // namespace mbfuzz
