// The pixels of the plots and of the legend's colour bar, written straight
// into the image: every cell of the grid is one pixel in its level's colour.
#pragma once

#include <cstddef>
#include <cstdint>

#include "colour_scale.h"
#include "palette.h"
#include "readable_layout.h"
#include "spectrogram_grid.h"

namespace quelvane {

// An image's pixels: 32-bit words 0xAARRGGBB, rows `stride` words apart.
struct PixelRows {
    uint32_t* first = nullptr;
    size_t stride = 0;
};

// Each channel's plot. A column that no spectrum reached shows the reached
// column before it (a file with fewer spectra than columns is stretched, not
// striped), or, before the first reached column, that column (the first
// window's middle lies half a window into the file); the columns after the
// last reached one show `empty`: the audio ended before the stated duration.
void PaintPlots(PixelRows pixels, const ReadableLayout& layout, const ColourScale& scale, const SpectrogramGrid& grid,
                Rgb empty);

// The colour bar beside the plot, the loudest level at the top.
void PaintLegendBar(PixelRows pixels, const ReadableLayout& layout, const ColourScale& scale);

}  // namespace quelvane
