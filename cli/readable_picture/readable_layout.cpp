/*
 * Computes every pixel position of the picture from the grid's shape alone: the plot is exactly
 * the grid's columns by rows per channel, and the header, axes and legend have fixed sizes around
 * it. The mapping functions turn frequencies, times and levels into image rows and columns through
 * the grid's own FrequencyBand and GridColumnOf, so marks meet the painted cells. The tick
 * functions choose round steps whose distance in pixels is at least each axis's minimum.
 */
#include "readable_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "picture_text.h"

namespace quelvane {

namespace {

constexpr int margin = 16;
constexpr int frequencyGutter = 72;  // "22.05 kHz" at 11 pixels, and the tick
constexpr int headerHeight = 90;     // three lines of text
constexpr int legendTitleSpace = 16;

constexpr int spanStripHeight = 8;
constexpr int legendGap = 24;
constexpr int legendBarWidth = 16;
constexpr int legendLabelSpace = 70;  // "-120 dB" at 11 pixels, and the tick
// The least distance between two labelled ticks.
constexpr double minFrequencyTickSpacing = 24;
constexpr double minTimeTickSpacing = 72;
constexpr double minLevelTickSpacing = 24;

// 1, 2 and 5 times the powers of ten from 10^-2 up.
double RoundStep(int index)
{
    static constexpr double mantissas[] = {1, 2, 5};
    // Integer division picks the power: index 0 gives 0.01, 2 gives 0.05, 3 gives 0.1, 15 gives
    // 1000 and 16 gives 2000.
    return mantissas[index % 3] * std::pow(10.0, index / 3 - 2);
}

}  // namespace

ReadableLayout MakeReadableLayout(const GridShape& shape)
{
    ReadableLayout layout;
    layout.shape = shape;
    layout.channels = shape.channels;
    layout.plotWidth = shape.columns;
    layout.channelHeight = shape.rows;
    layout.channelGap = readableChannelGap;
    layout.textLeft = margin;
    layout.nameBaseline = margin + 18;
    layout.factsBaseline = layout.nameBaseline + 22;
    layout.verdictBaseline = layout.factsBaseline + 22;
    layout.plotLeft = margin + frequencyGutter;
    // The plot starts below the header with room for the legend's title above the bar.
    layout.plotTop = headerHeight + legendTitleSpace;
    const int channels = static_cast<int>(shape.channels);
    // Two channels of 200 rows end 410 rows below plotTop: both plots and one 10-row gap.
    layout.plotBottom = layout.plotTop + channels * shape.rows + (channels - 1) * readableChannelGap;
    layout.spanTop = layout.plotBottom + 3;
    layout.spanHeight = spanStripHeight;
    layout.timeTickTop = layout.spanTop + spanStripHeight + 2;
    layout.timeLabelBaseline = layout.timeTickTop + 6 + 12;
    layout.legendLeft = layout.plotLeft + shape.columns + legendGap;
    layout.legendWidth = legendBarWidth;
    // Left margin and gutter, plot, gap, bar, label space and right margin, so the legend labels
    // end inside the image.
    layout.width = layout.legendLeft + legendBarWidth + legendLabelSpace + margin;
    layout.height = layout.timeLabelBaseline + 4 + margin;
    layout.textWidth = layout.width - 2 * margin;
    return layout;
}

int ChannelTop(const ReadableLayout& layout, unsigned channel)
{
    return layout.plotTop + static_cast<int>(channel) * (layout.channelHeight + layout.channelGap);
}

int FrequencyToRow(const ReadableLayout& layout, unsigned channel, double hz)
{
    // Grid band 0 is the bottom row, so bands are counted up from the channel's last row.
    return ChannelTop(layout, channel) + layout.channelHeight - 1 -
           FrequencyBand(layout.shape.axis, layout.channelHeight, hz);
}

int TimeToColumn(const ReadableLayout& layout, double seconds)
{
    return layout.plotLeft + GridColumnOf(layout.shape, seconds);
}

int LegendRowForLevel(const ReadableLayout& layout, const ColourScale& scale, double db)
{
    const int height = layout.plotBottom - layout.plotTop;
    // The share of the scale from its top: with top 0 dB, bottom -120 dB and 400 rows, -30 dB
    // gives row 100; the bottom level would give 400 and is clamped to 399, and NaN or levels
    // above the top give the first row.
    const double position = std::floor((scale.topDb - db) / (scale.topDb - scale.bottomDb) * height);
    if (!(position > 0)) return layout.plotTop;
    return layout.plotTop + static_cast<int>(std::min(position, static_cast<double>(height - 1)));
}

double LegendLevelAt(const ReadableLayout& layout, const ColourScale& scale, int row)
{
    const int height = layout.plotBottom - layout.plotTop;
    // The inverse at the row's centre: with that same scale row 100 shows -30.15 dB.
    return scale.topDb - (row - layout.plotTop + 0.5) / height * (scale.topDb - scale.bottomDb);
}

std::vector<AxisTick> FrequencyTicks(const ReadableLayout& layout, unsigned channel)
{
    const FrequencyAxis& axis = layout.shape.axis;
    const int rows = layout.channelHeight;
    std::vector<AxisTick> ticks;
    const auto add = [&](double hz) {
        const int row = FrequencyToRow(layout, channel, hz);
        // A tick closer than the minimum to the previous one is refused.
        if (!ticks.empty() && std::abs(ticks.back().pixel - row) < minFrequencyTickSpacing) return false;
        ticks.push_back({hz, row, FormatFrequency(hz)});
        return true;
    };
    if (axis.scale == FrequencyScale::linear) {
        int index = 0;
        while (RoundStep(index) / axis.nyquistHz * rows < minFrequencyTickSpacing) ++index;
        const double step = RoundStep(index);
        for (int i = 0; i * step <= axis.nyquistHz; ++i) add(i * step);
    } else {
        // On a log axis every 1, 2 and 5 times a power of ten from the lowest frequency to Nyquist
        // is offered, and `add` thins them.
        for (int index = 0;; ++index) {
            const double hz = RoundStep(index);
            if (hz > axis.nyquistHz) break;
            if (hz >= axis.lowestHz) add(hz);
        }
    }
    // The top of the axis is the file's Nyquist frequency: labelled too,
    // unless a round tick already sits next to it.
    if (!ticks.empty() &&
        std::abs(ticks.back().pixel - FrequencyToRow(layout, channel, axis.nyquistHz)) < minFrequencyTickSpacing) {
        // A round tick crowding the Nyquist row gives way to it, unless it is Nyquist itself or
        // the only tick.
        if (ticks.back().value != axis.nyquistHz && ticks.size() > 1) ticks.pop_back();
    }
    // The Nyquist tick still goes through `add`, which can refuse it when the remaining tick is
    // too close.
    if (ticks.empty() || ticks.back().value != axis.nyquistHz) add(axis.nyquistHz);
    return ticks;
}

std::vector<AxisTick> TimeTicks(const ReadableLayout& layout)
{
    static constexpr double steps[] = {0.1, 0.2, 0.5, 1,   2,    5,    10,   15,    30,   60,
                                       120, 300, 600, 900, 1800, 3600, 7200, 18000, 36000};
    const double duration = layout.shape.durationSeconds;
    const double pixelsPerSecond = layout.plotWidth / duration;
    // The largest step stays when even it comes out too dense.
    double step = steps[std::size(steps) - 1];
    for (const double candidate : steps) {
        // The first step at least 72 pixels wide: 240 s over 800 pixels is 3.33 pixels a second,
        // so 15 s gives 50 pixels and 30 s gives 100, the step chosen.
        if (candidate * pixelsPerSecond >= minTimeTickSpacing) {
            step = candidate;
            break;
        }
    }
    const bool hours = duration >= 3600;
    std::vector<AxisTick> ticks;
    for (int i = 0; i * step <= duration; ++i) {
        const double seconds = i * step;
        ticks.push_back({seconds, TimeToColumn(layout, seconds), FormatClock(seconds, hours)});
    }
    return ticks;
}

std::vector<AxisTick> LevelTicks(const ReadableLayout& layout, const ColourScale& scale)
{
    const double span = scale.topDb - scale.bottomDb;
    const int height = layout.plotBottom - layout.plotTop;
    double step = 10;
    while (step / span * height < minLevelTickSpacing) step *= 2;
    std::vector<AxisTick> ticks;
    // Starts at the highest multiple of the step at or below the top level and goes down to the
    // bottom level.
    for (double db = std::floor(scale.topDb / step) * step; db >= scale.bottomDb; db -= step) {
        char label[32];
        // Writes negative zero as "0 dB"; %g leaves no trailing zeros.
        std::snprintf(label, sizeof label, "%g dB", db == 0 ? 0.0 : db);
        ticks.push_back({db, LegendRowForLevel(layout, scale, db), label});
    }
    return ticks;
}

}  // namespace quelvane
