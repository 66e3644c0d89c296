// Encodes a picture as a baseline JPEG at the encoder's default settings.
#pragma once

#include <cstdio>

#include "picture/raster_view.h"

namespace quelvane {

// JPEG holds no picture wider or taller than this.
inline constexpr int maxJpegDimension = 65'500;

inline bool JpegHolds(int width, int height)
{
    return width > 0 && height > 0 && width <= maxJpegDimension && height <= maxJpegDimension;
}

// Writes `raster` to `file` as JPEG: quality 75, 4:2:0 chroma. False on any
// encoder or write error, including a raster that JPEG cannot hold; the file
// may then hold part of a picture.
bool WriteJpeg(const RasterView& raster, std::FILE* file) noexcept;

}  // namespace quelvane
