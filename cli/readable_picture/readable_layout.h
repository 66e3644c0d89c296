// Where everything of the readable picture lies, in pixels of the final
// image (x to the right, y down, pixel (x, y) the square from (x, y) to
// (x + 1, y + 1)), and where a frequency, a time and a level are drawn.
//
//   header: file name / facts / verdict
//   kHz axis | channel plots, stacked, the grid's columns by its rows | dB legend
//            | shaded spans
//            | time axis in m:ss
//
// The plot is exactly the grid: one pixel per cell.
#pragma once

#include <string>
#include <vector>

#include "colour_scale.h"
#include "spectrogram_grid.h"

namespace quelvane {

struct ReadableLayout {
    int width = 0;  // the whole image
    int height = 0;
    int textLeft = 0;  // the header's lines, and the width none of them passes
    int textWidth = 0;
    int nameBaseline = 0;
    int factsBaseline = 0;
    int verdictBaseline = 0;
    int plotLeft = 0;
    int plotTop = 0;
    int plotWidth = 0;
    int channelHeight = 0;  // rows of one channel's plot
    int channelGap = 0;     // rows between two channels' plots
    unsigned channels = 0;
    int plotBottom = 0;  // the row below the last channel's plot
    int spanTop = 0;     // the strip that shades time spans
    int spanHeight = 0;
    int timeTickTop = 0;
    int timeLabelBaseline = 0;
    int legendLeft = 0;  // the colour bar, as tall as the plot
    int legendWidth = 0;
    GridShape shape;
};

// Rows between two channels' plots.
inline constexpr int readableChannelGap = 10;

ReadableLayout MakeReadableLayout(const GridShape& shape);

// The first row of channel `channel`'s plot.
int ChannelTop(const ReadableLayout& layout, unsigned channel);

// The image row at which `hz` is drawn in channel `channel`'s plot: the row
// of the grid's band that holds it.
int FrequencyToRow(const ReadableLayout& layout, unsigned channel, double hz);

// The image column at which a spectrum centred at `seconds` is drawn.
int TimeToColumn(const ReadableLayout& layout, double seconds);

// The legend row whose colour is that of `db`, and the level shown at a row.
int LegendRowForLevel(const ReadableLayout& layout, const ColourScale& scale, double db);
double LegendLevelAt(const ReadableLayout& layout, const ColourScale& scale, int row);

// A labelled mark on an axis: its value (Hz, seconds or dB), the image row
// or column it marks, and its label.
struct AxisTick {
    double value = 0;
    int pixel = 0;
    std::string label;
};

// Round frequencies (1, 2 or 5 times a power of ten, kHz on a linear axis),
// far enough apart for their labels, and the top of the axis.
std::vector<AxisTick> FrequencyTicks(const ReadableLayout& layout, unsigned channel);
// Round times from 0:00, far enough apart for their labels.
std::vector<AxisTick> TimeTicks(const ReadableLayout& layout);
// Every 10 or 20 dB inside the colour scale's range.
std::vector<AxisTick> LevelTicks(const ReadableLayout& layout, const ColourScale& scale);

}  // namespace quelvane
