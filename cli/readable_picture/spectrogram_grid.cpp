/*
 * Holds each channel's plot as a grid of per-pixel power maxima and fills it one spectrum at a
 * time. MakeSpectrogramGrid checks the shape and sizes the power and reached arrays, so it must
 * come before any AddSpectrum, GridColumn or ColumnReached. AddSpectrum picks a column from the
 * window's middle time and folds its bins into rows through a bin-to-row table kept in the grid.
 * That table is rebuilt only when the transform length, rate or bin count changes. GridColumn and
 * ColumnReached read the result back with the same channel-major indexing.
 */
#include "spectrogram_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace quelvane {

namespace {

// Cells of all channels together: 2^28 floats are a gigabyte, far past any
// picture a screen or a page shows.
constexpr size_t maxCells = size_t{1} << 28;

// The negated comparisons also reject NaN. Cells are compared against maxCells divided by the
// channels rather than multiplied by them, so the check itself cannot overflow; 1200 columns by
// 300 rows is 360,000 cells, far under the 2^27 allowed per channel for two channels.
bool ShapeMakesSense(const GridShape& shape)
{
    if (shape.columns < 1 || shape.rows < 1 || shape.channels < 1) return false;
    if (shape.onlyChannel && shape.channels != 1) return false;
    if (!(shape.durationSeconds > 0) || !std::isfinite(shape.durationSeconds)) return false;
    const FrequencyAxis& axis = shape.axis;
    if (!(axis.nyquistHz > 0) || !std::isfinite(axis.nyquistHz)) return false;
    if (axis.scale == FrequencyScale::logarithmic && !(axis.lowestHz > 0 && axis.lowestHz < axis.nyquistHz)) {
        return false;
    }
    const auto cells = static_cast<size_t>(shape.columns) * static_cast<size_t>(shape.rows);
    return cells <= maxCells / shape.channels;
}

// Stores the table together with the three values it was built for, which AddSpectrum compares to
// decide whether to rebuild it.
void MapBinsToRows(SpectrogramGrid& grid, size_t fftLength, unsigned sampleRate, size_t bins)
{
    grid.rowBins = RowBinRanges(grid.shape, fftLength, sampleRate, bins);
    grid.binsFftLength = fftLength;
    grid.binsSampleRate = sampleRate;
    grid.binsCount = bins;
}

}  // namespace

std::vector<std::pair<uint32_t, uint32_t>> RowBinRanges(const GridShape& shape, size_t fftLength,
                                                       unsigned sampleRate, size_t bins)
{
    const int rows = shape.rows;
    // Width of one bin: 44100 Hz over 4096 points is about 10.77 Hz.
    const double binHz = static_cast<double>(sampleRate) / static_cast<double>(fftLength);
    constexpr uint32_t none = std::numeric_limits<uint32_t>::max();
    // Each row starts with first at the largest uint32_t and second at 0, so the min and max below
    // take the first bin seen; a first still at that value afterwards marks a row that no bin
    // reached.
    std::vector<std::pair<uint32_t, uint32_t>> rowBins(static_cast<size_t>(rows), {none, 0});
    for (size_t k = 0; k < bins; ++k) {
        const double hz = static_cast<double>(k) * binHz;
        // Bins come in rising frequency, so once one is above the axis's top, none after it can
        // fall on the axis.
        if (hz > shape.axis.nyquistHz) break;
        if (shape.axis.scale == FrequencyScale::logarithmic && hz < shape.axis.lowestHz) continue;
        auto& range = rowBins[static_cast<size_t>(FrequencyBand(shape.axis, rows, hz))];
        range.first = std::min(range.first, static_cast<uint32_t>(k));
        range.second = std::max(range.second, static_cast<uint32_t>(k));
    }
    // Gaps get one bin each, found by rounding the frequency at the row's middle to a bin number
    // and clamping it to 0 .. bins - 1; e.g. 300 rows over the 129 bins of a 256-point transform
    // leave many rows to fill here. AddSpectrum always passes at least one bin.
    for (int r = 0; r < rows; ++r) {
        auto& range = rowBins[static_cast<size_t>(r)];
        if (range.first != none) continue;
        const double centre = FrequencyAtBand(shape.axis, rows, r + 0.5);
        const double nearest = std::min(std::round(centre / binHz), static_cast<double>(bins - 1));
        range.first = range.second = static_cast<uint32_t>(std::max(nearest, 0.0));
    }
    return rowBins;
}

std::optional<SpectrogramGrid> MakeSpectrogramGrid(const GridShape& shape)
{
    // Cells start at minus infinity so the first finite power of any spectrum replaces them; a
    // failed allocation yields nullopt instead of an exception.
    if (!ShapeMakesSense(shape)) return std::nullopt;
    try {
        SpectrogramGrid grid;
        grid.shape = shape;
        const size_t columns = static_cast<size_t>(shape.columns) * shape.channels;
        grid.power.assign(columns * static_cast<size_t>(shape.rows), -std::numeric_limits<float>::infinity());
        grid.reached.assign(columns, 0);
        return grid;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

int GridColumnOf(const GridShape& shape, double seconds)
{
    // Example: 30.02 s of a 60 s file over 1200 columns gives floor(600.4) = 600. A negative or
    // NaN position goes to column 0, and anything at or past the last column, infinity included,
    // goes to the last.
    const double position = std::floor(seconds / shape.durationSeconds * shape.columns);
    if (!(position > 0)) return 0;
    if (position >= shape.columns - 1) return shape.columns - 1;
    return static_cast<int>(position);
}

void AddSpectrum(SpectrogramGrid& grid, const SpectrumFrame& frame)
{
    const GridShape& shape = grid.shape;
    unsigned channel = frame.channel;
    // With a single chosen channel the grid has one slot, so the matching file channel is stored
    // at 0.
    if (shape.onlyChannel) {
        if (frame.channel != *shape.onlyChannel) return;
        channel = 0;
    }
    if (channel >= shape.channels || frame.sampleRate == 0 || frame.fftLength == 0) return;
    // A 4096-point frame uses at most 2049 bins, even if it hands over more values.
    const size_t bins = std::min(frame.powerDb.size(), frame.fftLength / 2 + 1);
    if (bins == 0 || std::isnan(frame.startSeconds)) return;
    if (frame.fftLength != grid.binsFftLength || frame.sampleRate != grid.binsSampleRate || bins != grid.binsCount) {
        MapBinsToRows(grid, frame.fftLength, frame.sampleRate, bins);
    }

    // Window middle: start plus N / (2 · rate), e.g. 4096 / 88200 ≈ 0.046 s after the first
    // sample.
    const double centre = frame.startSeconds + static_cast<double>(frame.fftLength) / (2.0 * frame.sampleRate);
    // Columns are stored channel by channel with each column's rows contiguous, so this index
    // times rows is the column's first cell.
    const auto column = static_cast<size_t>(channel) * static_cast<size_t>(shape.columns) +
                        static_cast<size_t>(GridColumnOf(shape, centre));
    grid.reached[column] = 1;
    float* cells = grid.power.data() + column * static_cast<size_t>(shape.rows);
    const float* power = frame.powerDb.data();
    // Each row keeps the greatest of its old value and its bins; ranges from RowBinRanges never
    // pass bins - 1, so they stay inside powerDb.
    for (int r = 0; r < shape.rows; ++r) {
        const auto [first, last] = grid.rowBins[static_cast<size_t>(r)];
        float greatest = cells[r];
        // Written as a comparison so that a NaN bin is passed over.
        for (uint32_t k = first; k <= last; ++k) greatest = power[k] > greatest ? power[k] : greatest;
        cells[r] = greatest;
    }
}

// channel must be below the shape's channels and column below its columns; the index is not
// checked here or in ColumnReached.
std::span<const float> GridColumn(const SpectrogramGrid& grid, unsigned channel, int column)
{
    const auto rows = static_cast<size_t>(grid.shape.rows);
    const size_t index =
        static_cast<size_t>(channel) * static_cast<size_t>(grid.shape.columns) + static_cast<size_t>(column);
    return {grid.power.data() + index * rows, rows};
}

bool ColumnReached(const SpectrogramGrid& grid, unsigned channel, int column)
{
    return grid.reached[static_cast<size_t>(channel) * static_cast<size_t>(grid.shape.columns) +
                        static_cast<size_t>(column)] != 0;
}

}  // namespace quelvane
