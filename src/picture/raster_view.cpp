#include "picture/raster_view.h"

#include <algorithm>
#include <cstring>

#include "platform/processor.h"

namespace quelvane {

namespace {

// Eight 32-bit words side by side.
using Words8 = uint32_t __attribute__((vector_size(32)));

// Copies the block of columns x ... x + 7 and rows firstRow ... firstRow + 7:
// eight runs of eight words, one per column, read at once and turned into
// eight rows. Run word j of column x + i is pixel (x + i, firstRow + 7 - j),
// since a column keeps its lowest word at the bottom row.
[[gnu::always_inline]] inline void CopyBlock(const uint32_t* column, size_t height, int firstRow, uint32_t* out,
                                             size_t width)
{
    Words8 runs[8];
    for (int i = 0; i < 8; ++i) {
        std::memcpy(&runs[i], column + static_cast<size_t>(i) * height + (height - 8 - firstRow), sizeof runs[i]);
    }
    // A transpose in three rounds: pairs of words, pairs of pairs, halves.
    Words8 a[8], b[8];
    for (int i = 0; i < 8; i += 2) {
        a[i] = __builtin_shufflevector(runs[i], runs[i + 1], 0, 8, 2, 10, 4, 12, 6, 14);
        a[i + 1] = __builtin_shufflevector(runs[i], runs[i + 1], 1, 9, 3, 11, 5, 13, 7, 15);
    }
    for (int i = 0; i < 8; i += 4) {
        for (int j = 0; j < 2; ++j) {
            b[i + j] = __builtin_shufflevector(a[i + j], a[i + j + 2], 0, 1, 8, 9, 4, 5, 12, 13);
            b[i + j + 2] = __builtin_shufflevector(a[i + j], a[i + j + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        }
    }
    for (int j = 0; j < 4; ++j) {
        // Word j of every run, then word j + 4.
        const Words8 low = __builtin_shufflevector(b[j], b[j + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        const Words8 high = __builtin_shufflevector(b[j], b[j + 4], 4, 5, 6, 7, 12, 13, 14, 15);
        std::memcpy(out + static_cast<size_t>(7 - j) * width, &low, sizeof low);
        std::memcpy(out + static_cast<size_t>(3 - j) * width, &high, sizeof high);
    }
}

// How far ahead the runs of later columns are fetched.
constexpr int prefetchColumns = 32;

// The columns kept column by column: the words of one column for these rows
// lie next to each other, lowest row first. Blocks of eight columns and
// eight rows go through registers; what is left over goes word by word.
[[gnu::always_inline]] inline void CopyColumnRows(const RasterView& raster, int firstRow, int count, uint32_t* out)
{
    const auto width = static_cast<size_t>(raster.width);
    const auto height = static_cast<size_t>(raster.height);
    const int blockRows = count / 8 * 8;
    const int blockColumns = raster.origin / 8 * 8;
    for (int x = 0; x < blockColumns; x += 8) {
        const uint32_t* column = raster.columns + static_cast<size_t>(x) * height;
        // Each column is 2 KiB from the next, a stride that the processor's
        // own prefetching does not follow: the runs of the columns a few
        // blocks ahead are asked for now, so that they arrive in time.
        if (x + prefetchColumns < raster.origin && count > 0) {
            const uint32_t* ahead = column + static_cast<size_t>(prefetchColumns) * height + (height - firstRow - count);
            for (int i = 0; i < 8; ++i) {
                __builtin_prefetch(ahead + static_cast<size_t>(i) * height);
                __builtin_prefetch(ahead + static_cast<size_t>(i) * height + (count - 1));
            }
        }
        for (int r = 0; r < blockRows; r += 8) {
            CopyBlock(column, height, firstRow + r, out + static_cast<size_t>(r) * width + x, width);
        }
    }
    for (int x = 0; x < raster.origin; ++x) {
        const uint32_t* run = raster.columns + static_cast<size_t>(x) * height + (height - 1 - firstRow);
        uint32_t* to = out + x;
        const int firstLeft = x < blockColumns ? blockRows : 0;
        for (int r = firstLeft; r < count; ++r) to[static_cast<size_t>(r) * width] = *(run - r);
    }
}

void CopyColumnRowsPortable(const RasterView& raster, int firstRow, int count, uint32_t* out)
{
    CopyColumnRows(raster, firstRow, count, out);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same code compiled for AVX2, where eight words fit one register.
[[gnu::target("avx2")]] void CopyColumnRowsAvx2(const RasterView& raster, int firstRow, int count, uint32_t* out)
{
    CopyColumnRows(raster, firstRow, count, out);
}
#endif

}  // namespace

void CopyRows(const RasterView& raster, int firstRow, int count, uint32_t* out)
{
    const auto width = static_cast<size_t>(raster.width);
#if defined(__x86_64__) && defined(__GNUC__)
    if (HasAvx2()) {
        CopyColumnRowsAvx2(raster, firstRow, count, out);
    } else {
        CopyColumnRowsPortable(raster, firstRow, count, out);
    }
#else
    CopyColumnRowsPortable(raster, firstRow, count, out);
#endif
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
