// The spectrogram as the readable picture draws it, collected while the file
// is read: one cell per pixel of each channel's plot. A spectrum adds to the
// column its time falls in and to every row its bins fall in, keeping the
// greatest power of each cell, so a click shorter than a column and a tone
// narrower than a row both stay visible. The grid's size is fixed when it is
// made; nothing of a spectrum is kept but its maxima, so the memory is the
// same for a minute of audio and for ten hours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "frequency_axis.h"
#include "analysis/spectrum_frame.h"

namespace quelvane {

struct GridShape {
    int columns = 1200;     // pixel columns of the plot, the file's duration shared out evenly
    int rows = 300;         // pixel rows of one channel's plot
    unsigned channels = 1;  // channels kept, in the file's order
    // Keep only this channel of the file (then `channels` is 1): the picture
    // of a single chosen channel.
    std::optional<unsigned> onlyChannel;
    // The duration the columns share out, from the file's facts. Audio past
    // it lands in the last column; columns that no audio reaches stay empty.
    double durationSeconds = 0;
    FrequencyAxis axis;
};

struct SpectrogramGrid {
    GridShape shape;
    // Power in dB, channel by channel, column by column, lowest row first;
    // minus infinity where no spectrum reached.
    std::vector<float> power;
    // One flag per channel and column: some spectrum fell in it.
    std::vector<uint8_t> reached;
    // The rows' bins for the transform length and rate last seen: row r
    // takes the greatest of bins rowBins[r].first to rowBins[r].second.
    size_t binsFftLength = 0;
    unsigned binsSampleRate = 0;
    size_t binsCount = 0;
    std::vector<std::pair<uint32_t, uint32_t>> rowBins;
};

// The grid, every cell empty; nullopt when the shape makes no sense (no
// columns, rows or channels, a duration or Nyquist frequency that is not a
// positive number, a logarithmic axis without a lowest frequency below its
// top) or its memory cannot be had.
std::optional<SpectrogramGrid> MakeSpectrogramGrid(const GridShape& shape);

// How `shape`'s rows share out the `bins` bins of a spectrum of `fftLength`
// at `sampleRate`: row r takes the greatest of bins .first to .second. Each
// bin goes to the row its centre frequency falls in; a row too narrow to
// hold any bin (more rows than bins, or the low end of a logarithmic axis)
// takes the bin nearest to its own centre, so that no row is left without
// a value.
std::vector<std::pair<uint32_t, uint32_t>> RowBinRanges(const GridShape& shape, size_t fftLength,
                                                       unsigned sampleRate, size_t bins);

// The column that a spectrum centred at `seconds` falls in.
int GridColumnOf(const GridShape& shape, double seconds);

// Adds one spectrum. Its time is the middle of its window. Spectra of a
// channel the grid does not keep, without bins or with a time that is no
// number are passed over.
void AddSpectrum(SpectrogramGrid& grid, const SpectrumFrame& frame);

// Column `column` of kept channel `channel`: `rows` powers, lowest row first.
std::span<const float> GridColumn(const SpectrogramGrid& grid, unsigned channel, int column);
bool ColumnReached(const SpectrogramGrid& grid, unsigned channel, int column);

}  // namespace quelvane
