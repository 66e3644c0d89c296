// Encodes a picture as an 8-bit RGB PNG, losslessly and at any width.
#pragma once

#include <cstdio>

#include "picture/raster_view.h"

namespace quelvane {

// Writes `raster` to `file` as PNG. False on any encoder or write error; the
// file may then hold part of a picture.
bool WritePng(const RasterView& raster, std::FILE* file) noexcept;

}  // namespace quelvane
