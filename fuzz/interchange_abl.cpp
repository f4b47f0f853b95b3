// ABL pattern files in both forms (step lines with comment knobs, and XML patches; the first
// non-blank byte chooses): any bytes read as a file to import.
//
// Invariants: an accepted import has the shape and values of any import and its preset text reads
// back to the same bank (see support/import_checks.h); a refusal says why in one line.

#include <cstdint>
#include <string>

#include "interchange/patternimport.h"
#include "support/checks.h"
#include "support/import_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    mirzobaltek::AblImport import;
    std::string error;
    if (mirzobaltek::parseAblPattern(reinterpret_cast<const char*>(data), size, "fuzz", import,
                                     error))
        mbfuzz::requireImport(import, "fuzz");
    else
        mbfuzz::require(!error.empty() && error.find('\n') == std::string::npos,
                        "a refused import without a one-line message");
    return 0;
}
