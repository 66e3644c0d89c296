// The tool's readable spectrogram: a header with the file's name, facts and
// verdict; each channel's plot with a frequency axis in kHz up to the file's
// Nyquist frequency and a time axis in m:ss; a colour legend in dB; the
// estimated bandwidth marked with its value; partly lossy spans shaded under
// the time axis. Drawn with Cairo from a SpectrogramGrid, saved as PNG or
// JPEG through a temporary file.
//
//   ReadablePictureInput input = ...;
//   auto grid = MakeSpectrogramGrid(*ReadableGridShape(input, channels, rate, seconds));
//   ... AddSpectrum(*grid, frame) for every spectrum the analysis hands over ...
//   auto image = DrawReadablePicture(input, *grid);
//   SaveReadablePicture(*image, name, ImageFormat::png);
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "colour_scale.h"
#include "frequency_axis.h"
#include "palette.h"
#include "picture/raster_view.h"
#include "readable_layout.h"
#include "spectrogram_grid.h"

namespace quelvane {

// A stretch of the file drawn shaded under the time axis, as where a partly
// lossy file is band-limited.
struct ShadedSpan {
    double startSeconds = 0;
    double endSeconds = 0;
};

struct ReadablePictureInput {
    std::string name;         // UTF-8; bytes that are not show as U+FFFD; cut in the middle with "…" when too long
    std::string factsLine;    // e.g. FactsLine(facts)
    std::string verdictLine;  // the verdict in words
    std::optional<double> bandwidthHz;  // marked with a line and its value
    std::vector<ShadedSpan> spans;
    PaletteKind palette = PaletteKind::colour;
    LevelRange levels;
    // The plot's size in pixels: its width is the time axis; its height is
    // shared by the channels shown, stacked with 10 rows between them, so a
    // stereo file's channels get 295 rows each by default.
    int plotWidth = 1200;
    int plotHeight = 600;
    FrequencyScale frequencyScale = FrequencyScale::linear;
    double lowestLogHz = 20;          // the bottom of a logarithmic frequency axis
    std::optional<unsigned> channel;  // draw this channel of the file alone (0 = first), at the full height
};

// The grid that `input` is drawn from, for a file of `channels` channels at
// `sampleRate` lasting `durationSeconds`. Nullopt when the channel asked for
// is not in the file or the plot has no room for a row per channel.
std::optional<GridShape> ReadableGridShape(const ReadablePictureInput& input, unsigned channels, unsigned sampleRate,
                                           double durationSeconds);

struct CairoSurfaceDeleter {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using CairoSurfacePtr = std::unique_ptr<cairo_surface_t, CairoSurfaceDeleter>;

enum class TextRole {
    name,
    facts,
    verdict,
    frequencyLabel,
    timeLabel,
    levelLabel,
    bandwidthLabel,
    channelLabel,
    spanLabel
};

// A piece of text as drawn, with the box its ink covers.
struct PlacedText {
    TextRole role = TextRole::name;
    std::string text;
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

struct ReadableImage {
    CairoSurfacePtr surface;  // ARGB32, every pixel opaque
    ReadableLayout layout;
    ColourScale colours;
    std::vector<PlacedText> texts;
};

// The picture of `grid` (made from ReadableGridShape(input, ...)); nullopt
// for a grid that MakeSpectrogramGrid did not make, or when Cairo cannot
// make the image.
std::optional<ReadableImage> DrawReadablePicture(const ReadablePictureInput& input, const SpectrogramGrid& grid);

// The image's pixels as 0x00RRGGBB words (the top byte is to be ignored),
// valid while the image lives.
RasterView ReadableRaster(const ReadableImage& image);

// The colours drawn where a plot has no audio, and on the bandwidth marker.
Rgb EmptyColumnColour();
Rgb BandwidthMarkerColour(PaletteKind palette);
Rgb ShadedSpanColour();

// Writes the picture to the file `name` in `format`, through a temporary
// file renamed into place: the name shows the old file or the whole new
// picture, never part of one. False when nothing was saved.
bool SaveReadablePicture(const ReadableImage& image, std::u16string_view name, ImageFormat format);

// JPEG when asked for, or when `outputName` ends in .jpg or .jpeg in any
// case; PNG otherwise.
ImageFormat ChooseReadableFormat(std::string_view outputName, bool jpegAsked);

}  // namespace quelvane
