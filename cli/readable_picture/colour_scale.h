// Which level is painted in which colour: the range of levels from the
// loudest shown down to the quietest, shared out over the palette.
#pragma once

#include <optional>

#include "palette.h"
#include "spectrogram_grid.h"

namespace quelvane {

// The levels the colours span. By default the top is the loudest cell of
// the picture and the range reaches 120 dB below it, so a quiet file shows
// as much detail as a loud one; with `topDb` set (0 for full scale) the
// range is fixed in dBFS and pictures of several files compare directly.
struct LevelRange {
    double spanDb = 120;
    std::optional<double> topDb;
};

struct ColourScale {
    PaletteKind palette = PaletteKind::colour;
    double topDb = 0;
    double bottomDb = -120;
};

// The scale for `grid`'s channels. A grid with no level at all, or a range
// that is not a positive number of dB, gives 0 to -120 dBFS.
ColourScale MakeColourScale(const LevelRange& range, PaletteKind palette, const SpectrogramGrid& grid);

// The palette entry of a level: the quietest for anything at or below the
// bottom (minus infinity and NaN among them), the loudest at or above the top.
int PaletteIndex(const ColourScale& scale, double db);

// The colour a level is painted in, on the plot and on the legend alike.
Rgb LevelColour(const ColourScale& scale, double db);

}  // namespace quelvane
