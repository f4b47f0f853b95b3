// One cycle of a sine in 4096 steps plus a closing entry, for cheap interpolated lookups
// (entry j = sin(j * 2 pi / 4096), computed in double). Built once while the library loads and
// never written afterwards, so any thread may read it and none ever waits for it.
#pragma once

#include <array>
#include <cstddef>

namespace plugincore {

inline constexpr std::size_t kSinTableSize = 4096;

const std::array<float, kSinTableSize + 1>& sinTable();

} // namespace plugincore
