// Companion parameter files of ABL patterns: any bytes laid over a small imported pattern.
//
// Invariants: the knob settings found land in range on the preset (never NaN), leave the bank
// alone, and the import still reads back through its preset text (see support/import_checks.h).

#include <cstdint>
#include <string>

#include "interchange/patternimport.h"
#include "support/checks.h"
#include "support/import_checks.h"

namespace {

const char kPattern[] = "C-3 1 0 1\nD#3 1 1 0\nC-3 0 0 0\nG-2 1 0 0\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mirzobaltek::AblImport import;
    std::string error;
    mbfuzz::require(
        mirzobaltek::parseAblPattern(kPattern, sizeof kPattern - 1, "fuzz", import, error),
        "the fixed pattern does not import");
    const mirzobaltek::PatternData before = import.data;
    mirzobaltek::applyAblParams(reinterpret_cast<const char*>(data), size, import);
    mbfuzz::require(mbfuzz::samePattern(before, import.data), "knob settings changed the bank");
    mbfuzz::requireImport(import, "fuzz");
    return 0;
}
