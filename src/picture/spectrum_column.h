// One picture column: 512 pixels packed as 0x00RRGGBB, entry k for bin k
// (entry 0 is drawn in the bottom row).
#pragma once

#include <array>
#include <cstdint>

namespace quelvane {

inline constexpr int columnHeight = 512;
using SpectrumColumn = std::array<uint32_t, columnHeight>;

}  // namespace quelvane
