// Read access to a finished picture's pixels, and the file formats a picture
// can be written in.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quelvane {

enum class ImageFormat { jpeg, png };

// Pixels packed as 0x00RRGGBB (the top byte is ignored), row y starting
// `pitch` pixels after row y - 1, y = 0 at the top.
struct RasterView {
    const uint32_t* first = nullptr;
    int width = 0;
    int height = 0;
    size_t pitch = 0;

    uint32_t at(int x, int y) const { return first[static_cast<size_t>(y) * pitch + static_cast<size_t>(x)]; }
};

// Row y as 8-bit red, green, blue triples: the form both encoders take.
inline void RasterRowToRgb(const RasterView& raster, int y, uint8_t* out)
{
    const uint32_t* pixel = raster.first + static_cast<size_t>(y) * raster.pitch;
    for (int x = 0; x < raster.width; ++x, ++pixel, out += 3) {
        out[0] = static_cast<uint8_t>(*pixel >> 16);
        out[1] = static_cast<uint8_t>(*pixel >> 8);
        out[2] = static_cast<uint8_t>(*pixel);
    }
}

}  // namespace quelvane
