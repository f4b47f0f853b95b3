// Preset text with its pattern section, as read from a preset file, a pack entry or a host's
// preset-load: any bytes.
//
// Invariants: every value read is a plain value of the instrument in range, never NaN; steps are
// canonical packed words and chain settings lie in range; the text written for what was read
// always reads again, and from then on writing and reading change nothing (the preset and the
// bank come back field for field, the text byte for byte).

#include <cstdint>
#include <string>

#include "presets/instrument_presets.h"
#include "support/checks.h"

namespace {

struct Read {
    plugincore::PresetData preset;
    mirzobaltek::PatternData pattern;
};

bool readText(const std::string& text, Read& out) {
    std::string error;
    const bool ok =
        mirzobaltek::parsePreset(text.data(), text.size(), out.preset, &out.pattern, error);
    mbfuzz::require(ok || !error.empty(), "a refused preset has no message");
    mbfuzz::require(error.find('\n') == std::string::npos, "an error message spans lines");
    return ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    Read first;
    if (!readText(input, first)) return 0;
    mbfuzz::requirePresetValues(first.preset);
    mbfuzz::requirePatternData(first.pattern);

    const std::string text = mirzobaltek::formatPreset(first.preset, &first.pattern);
    Read second;
    mbfuzz::require(readText(text, second), "the text written for a preset does not read");
    mbfuzz::requirePresetValues(second.preset);
    mbfuzz::requirePatternData(second.pattern);

    const std::string again = mirzobaltek::formatPreset(second.preset, &second.pattern);
    Read third;
    mbfuzz::require(readText(again, third), "the text written a second time does not read");
    mbfuzz::require(again == text, "writing what was read changed the text");
    mbfuzz::require(mbfuzz::samePreset(second.preset, third.preset),
                    "reading the same text twice gave different presets");
    mbfuzz::require(mbfuzz::samePattern(second.pattern, third.pattern),
                    "reading the same text twice gave different banks");
    return 0;
}
