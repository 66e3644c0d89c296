// Read access to a finished picture's pixels, and the file formats a picture
// can be written in.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quelvane {

enum class ImageFormat { jpeg, png };

// Pixels packed as 0x00RRGGBB (the top byte is ignored), y = 0 at the top.
// Columns `origin` to width - 1 lie in rows: pixel (x, y) is word
// x - origin of row y, which starts `pitch` words after row y - 1 and at
// `first` for y = 0. Columns 0 to origin - 1, if any, lie column by column,
// as a spectrogram keeps them: pixel (x, y) is word height - 1 - y of the
// `height` words from `columns` + x * height, so the lowest word is drawn at
// the bottom.
struct RasterView {
    const uint32_t* first = nullptr;
    int width = 0;
    int height = 0;
    size_t pitch = 0;
    int origin = 0;
    const uint32_t* columns = nullptr;

    uint32_t at(int x, int y) const
    {
        if (x < origin) return columns[static_cast<size_t>(x) * static_cast<size_t>(height) + (height - 1 - y)];
        return first[static_cast<size_t>(y) * pitch + static_cast<size_t>(x - origin)];
    }
};

// Rows firstRow to firstRow + count - 1, each `width` words long, one after
// the other into `out`.
void CopyRows(const RasterView& raster, int firstRow, int count, uint32_t* out);

// Row y as 8-bit red, green, blue triples.
void RasterRowToRgb(const RasterView& raster, int y, uint8_t* out);

}  // namespace quelvane
