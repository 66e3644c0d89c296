/*
 * Maps levels in dB onto palette entries: MakeColourScale fixes the top and bottom once per grid,
 * then PaletteIndex and LevelColour place each level within that range.
 */
#include "colour_scale.h"

#include <algorithm>
#include <cmath>

namespace quelvane {

ColourScale MakeColourScale(const LevelRange& range, PaletteKind palette, const SpectrogramGrid& grid)
{
    ColourScale scale;
    scale.palette = palette;
    const double span = range.spanDb > 0 && std::isfinite(range.spanDb) ? range.spanDb : 120.0;
    double top = 0;
    if (range.topDb && std::isfinite(*range.topDb)) {
        top = *range.topDb;
    } else {
        // Starting from minus infinity, an empty or all-silent grid leaves loudest non-finite, so
        // the top stays 0.
        float loudest = -HUGE_VALF;
        for (const float power : grid.power) loudest = power > loudest ? power : loudest;
        if (std::isfinite(loudest)) top = loudest;
    }
    scale.topDb = top;
    scale.bottomDb = top - span;
    return scale;
}

int PaletteIndex(const ColourScale& scale, double db)
{
    // With 0 and -120 dB, a level of -60 lands halfway up the palette.
    const double position = std::floor((db - scale.bottomDb) / (scale.topDb - scale.bottomDb) * paletteSize);
    if (!(position > 0)) return 0;
    return static_cast<int>(std::min(position, static_cast<double>(paletteSize - 1)));
}

Rgb LevelColour(const ColourScale& scale, double db)
{
    return Palette(scale.palette)[static_cast<size_t>(PaletteIndex(scale, db))];
}

}  // namespace quelvane
