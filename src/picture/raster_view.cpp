#include "picture/raster_view.h"

#include <algorithm>

namespace quelvane {

void CopyRows(const RasterView& raster, int firstRow, int count, uint32_t* out)
{
    const auto width = static_cast<size_t>(raster.width);
    const auto height = static_cast<size_t>(raster.height);
    // The columns kept column by column: the words of one column for these
    // rows lie next to each other, lowest row first, so each column is read
    // in one short run and written down the rows.
    for (int x = 0; x < raster.origin; ++x) {
        const uint32_t* run = raster.columns + static_cast<size_t>(x) * height + (height - 1 - firstRow);
        uint32_t* to = out + x;
        for (int r = 0; r < count; ++r, to += width) *to = *(run - r);
    }
    const auto rowLength = width - static_cast<size_t>(raster.origin);
    for (int r = 0; r < count; ++r) {
        const uint32_t* from = raster.first + static_cast<size_t>(firstRow + r) * raster.pitch;
        std::copy_n(from, rowLength, out + static_cast<size_t>(r) * width + raster.origin);
    }
}

void RasterRowToRgb(const RasterView& raster, int y, uint8_t* out)
{
    for (int x = 0; x < raster.width; ++x, out += 3) {
        const uint32_t pixel = raster.at(x, y);
        out[0] = static_cast<uint8_t>(pixel >> 16);
        out[1] = static_cast<uint8_t>(pixel >> 8);
        out[2] = static_cast<uint8_t>(pixel);
    }
}

}  // namespace quelvane
