/*
 * Writes the plots and the legend bar straight into the image's memory as 0xAARRGGBB words instead
 * of drawing them. The palette is packed once per call with full alpha; PaintPlots turns each grid
 * level into a word through PaletteIndex, and PaintLegendBar fills each legend row with the colour
 * of the level LegendLevelAt gives for it.
 */
#include "plot_pixels.h"

#include <algorithm>
#include <array>
#include <span>

namespace quelvane {

namespace {

// The alpha byte set full, so every pixel written here is opaque.
constexpr uint32_t opaque = 0xFF00'0000u;

// The band of levels that each palette entry stands for, as words ready to
// store.
std::array<uint32_t, paletteSize> PackedPalette(PaletteKind kind)
{
    std::array<uint32_t, paletteSize> words{};
    const PaletteTable& table = Palette(kind);
    for (size_t i = 0; i < words.size(); ++i) words[i] = opaque | table[i].packed();
    return words;
}

}  // namespace

void PaintPlots(PixelRows pixels, const ReadableLayout& layout, const ColourScale& scale, const SpectrogramGrid& grid,
                Rgb empty)
{
    const std::array<uint32_t, paletteSize> words = PackedPalette(scale.palette);
    const uint32_t emptyWord = opaque | empty.packed();
    const int columns = grid.shape.columns;
    const int rows = grid.shape.rows;
    for (unsigned channel = 0; channel < grid.shape.channels; ++channel) {
        // Starting at columns and -1 means a channel with no reached column paints every column as
        // `empty`.
        int firstReached = columns;
        int lastReached = -1;
        for (int x = 0; x < columns; ++x) {
            if (!ColumnReached(grid, channel, x)) continue;
            firstReached = std::min(firstReached, x);
            lastReached = x;
        }
        // The bottom row of the plot holds grid row 0.
        uint32_t* bottom = pixels.first + static_cast<size_t>(ChannelTop(layout, channel) + rows - 1) * pixels.stride +
                           static_cast<size_t>(layout.plotLeft);
        // Starting at the first reached column makes the columns before it copy it.
        int shown = firstReached;
        for (int x = 0; x < columns; ++x) {
            // Each column is painted upward from the bottom row, one stride back per grid row.
            uint32_t* pixel = bottom + x;
            if (x > lastReached) {
                for (int r = 0; r < rows; ++r, pixel -= pixels.stride) *pixel = emptyWord;
                continue;
            }
            if (ColumnReached(grid, channel, x)) shown = x;
            const std::span<const float> levels = GridColumn(grid, channel, shown);
            for (int r = 0; r < rows; ++r, pixel -= pixels.stride) {
                *pixel = words[static_cast<size_t>(PaletteIndex(scale, levels[static_cast<size_t>(r)]))];
            }
        }
    }
}

void PaintLegendBar(PixelRows pixels, const ReadableLayout& layout, const ColourScale& scale)
{
    const PaletteTable& table = Palette(scale.palette);
    for (int y = layout.plotTop; y < layout.plotBottom; ++y) {
        const uint32_t word =
            opaque | table[static_cast<size_t>(PaletteIndex(scale, LegendLevelAt(layout, scale, y)))].packed();
        // The bar starts at legendLeft on each row and is legendWidth pixels wide.
        uint32_t* row = pixels.first + static_cast<size_t>(y) * pixels.stride + static_cast<size_t>(layout.legendLeft);
        for (int x = 0; x < layout.legendWidth; ++x) row[x] = word;
    }
}

}  // namespace quelvane
