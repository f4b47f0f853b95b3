#include "dsp/core/sine_table.h"

#include <cmath>

namespace plugincore {

namespace {

std::array<float, kSinTableSize + 1> buildSinTable() {
    std::array<float, kSinTableSize + 1> table{};
    const double step = 2.0 * 3.14159265358979323846 / static_cast<double>(kSinTableSize);
    for (std::size_t j = 0; j <= kSinTableSize; ++j) {
        table[j] = static_cast<float>(std::sin(static_cast<double>(j) * step));
    }
    return table;
}

// Built while the library loads. As a function-local static it was built by its first caller,
// the audio thread at the first vibrato, which then took the runtime's initialisation lock.
const std::array<float, kSinTableSize + 1> kSinTable = buildSinTable();

} // namespace

const std::array<float, kSinTableSize + 1>& sinTable() {
    return kSinTable;
}

} // namespace plugincore
