/*
 * Gathers a file's power spectra into a dB spectrogram for Python. The constructor picks the mode
 * from the request: with a width, spectra are added to a SpectrogramGrid that spans the expected
 * duration. Without a width, each channel keeps its own growing columns, which merge in pairs
 * whenever they reach the limit. add runs once per spectrum during analysis, and finish then lays
 * either form out as channel, row and column arrays. Callers check problem() before using add or
 * finish.
 */
#include "spectrogram_data.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/window_transform.h"

namespace quelvane::python {

namespace {

// Cells that no spectrum reached hold minus infinity, so the first max taken replaces them.
constexpr float empty = -std::numeric_limits<float>::infinity();

}  // namespace

SpectrogramCollector::SpectrogramCollector(const SpectrogramRequest& request, const AudioFacts& facts,
                                           std::optional<double> expectedSeconds)
{
    channels_ = facts.channels;
    sampleRate_ = facts.sampleRate;
    if (channels_ == 0 || sampleRate_ == 0) {
        problem_ = "the file declares no channels or sample rate";
        return;
    }
    fftLength_ = FftLengthFor(sampleRate_);
    // A real transform of length N has N / 2 + 1 bins from 0 Hz to the Nyquist frequency; for
    // example, N = 4096 gives 2049.
    bins_ = fftLength_ / 2 + 1;
    if ((request.width && *request.width < 1) || (request.height && *request.height < 1) ||
        request.maxColumns < 2) {
        problem_ = "width, height and max_columns must be positive (max_columns at least 2)";
        return;
    }
    rowPerBin_ = !request.height;
    rows_ = request.height ? static_cast<size_t>(*request.height) : bins_;

    GridShape shape;
    shape.rows = static_cast<int>(rows_);
    shape.channels = channels_;
    shape.axis.nyquistHz = sampleRate_ / 2.0;
    // With a row per bin, row k holds bin k alone (the linear axis's band of
    // bin k's frequency is k), so its frequency is the bin's own.
    frequencies_.resize(rows_);
    for (size_t r = 0; r < rows_; ++r) {
        // For example, at 44100 Hz with N = 4096, row 10 is 10 * 44100 / 4096 ≈ 107.7 Hz. With a
        // height, row r takes the frequency at the middle of band r (r + 0.5).
        frequencies_[r] = rowPerBin_ ? static_cast<double>(r) * sampleRate_ / static_cast<double>(fftLength_)
                                     : FrequencyAtBand(shape.axis, shape.rows, static_cast<double>(r) + 0.5);
    }

    if (request.width) {
        // The form !(x > 0) rejects NaN as well as zero and negative lengths.
        if (!expectedSeconds || !(*expectedSeconds > 0)) {
            problem_ = "the length of the audio is not known before it is read; ask without a width";
            return;
        }
        shape.columns = *request.width;
        shape.durationSeconds = *expectedSeconds;
        grid_ = MakeSpectrogramGrid(shape);
        // Width mode returns here either way, since it uses only grid_ and never columns_.
        if (!grid_) problem_ = "a spectrogram of this size cannot be made";
        return;
    }
    // The limit is rounded down to even so that merging a full set of columns halves it exactly;
    // for example, 2049 becomes 2048, which merges to 1024.
    maxColumns_ = static_cast<size_t>(request.maxColumns) & ~size_t{1};
    shape.columns = 1;
    shape.durationSeconds = 1;
    // rowBins_[r] is the inclusive range of bins folded into row r; with a row per bin it stays
    // empty.
    if (!rowPerBin_) rowBins_ = RowBinRanges(shape, fftLength_, sampleRate_, bins_);
    columns_.resize(channels_);
}

void SpectrogramCollector::mergePairs(Channel& channel)
{
    // This runs only when centres holds maxColumns_ columns, an even count, so every column has a
    // partner. It writes in place, because column c lies at or before column 2c and no unread
    // column is overwritten.
    const size_t half = channel.centres.size() / 2;
    for (size_t c = 0; c < half; ++c) {
        float* into = channel.power.data() + c * rows_;
        const float* left = channel.power.data() + 2 * c * rows_;
        const float* right = left + rows_;
        for (size_t r = 0; r < rows_; ++r) into[r] = std::max(left[r], right[r]);
        channel.centres[c] = {channel.centres[2 * c].first, channel.centres[2 * c + 1].second};
    }
    channel.power.resize(half * rows_);
    channel.centres.resize(half);
}

void SpectrogramCollector::add(const SpectrumFrame& frame)
{
    if (grid_) {
        AddSpectrum(*grid_, frame);
        return;
    }
    // Frames that do not match the file's channels or transform, or have no start time, are
    // skipped rather than placed in the wrong cells.
    if (frame.channel >= columns_.size() || frame.fftLength != fftLength_ || frame.sampleRate != sampleRate_ ||
        frame.powerDb.size() < bins_ || std::isnan(frame.startSeconds)) {
        return;
    }
    Channel& channel = columns_[frame.channel];
    // Every channel sees the same spectra, so all channels merge at the
    // same count and keep the same columns.
    size_t column = channel.spectra / channel.perColumn;
    // A trace with maxColumns_ = 4: spectra 0–3 fill columns 0–3. Spectrum 4 gives column 4, so
    // the pairs merge into 2 columns, perColumn becomes 2, and the spectrum lands in the new
    // column 4 / 2 = 2.
    if (column >= maxColumns_) {
        mergePairs(channel);
        channel.perColumn *= 2;
        column = channel.spectra / channel.perColumn;
    }
    // The time of a spectrum is the middle of its transform window: its start plus N / (2 · rate)
    // seconds.
    const double centre = frame.startSeconds + static_cast<double>(fftLength_) / (2.0 * sampleRate_);
    const float* power = frame.powerDb.data();
    if (column == channel.centres.size()) {
        channel.centres.push_back({centre, centre});
        channel.power.resize(channel.power.size() + rows_, empty);
    }
    // `second` moves on with every spectrum added, so a column spans the middles of its first and
    // last spectrum.
    channel.centres[column].second = centre;
    float* cells = channel.power.data() + column * rows_;
    for (size_t r = 0; r < rows_; ++r) {
        float greatest = cells[r];
        if (rowPerBin_) {
            greatest = power[r] > greatest ? power[r] : greatest;
        } else {
            for (uint32_t k = rowBins_[r].first; k <= rowBins_[r].second; ++k) {
                greatest = power[k] > greatest ? power[k] : greatest;
            }
        }
        cells[r] = greatest;
    }
    ++channel.spectra;
}

SpectrogramData SpectrogramCollector::finish()
{
    SpectrogramData data;
    data.channels = channels_;
    data.rows = rows_;
    data.frequenciesHz = frequencies_;
    if (grid_) {
        const GridShape& shape = grid_->shape;
        data.columns = static_cast<size_t>(shape.columns);
        data.seconds.resize(data.columns);
        for (size_t c = 0; c < data.columns; ++c) {
            // The grid's columns share the duration evenly; for example, 10 s over 4 columns gives
            // 1.25, 3.75, 6.25 and 8.75 s.
            data.seconds[c] = (static_cast<double>(c) + 0.5) * shape.durationSeconds / shape.columns;
        }
        data.powerDb.resize(data.channels * data.rows * data.columns);
        for (unsigned ch = 0; ch < channels_; ++ch) {
            for (size_t c = 0; c < data.columns; ++c) {
                const auto column = GridColumn(*grid_, ch, static_cast<int>(c));
                // The index (ch * rows + r) * columns + c puts channel outermost, then row, then
                // column.
                for (size_t r = 0; r < rows_; ++r) data.powerDb[(ch * rows_ + r) * data.columns + c] = column[r];
            }
        }
        return data;
    }
    // The column count and times come from the first channel; every channel sees the same spectra,
    // and any cell a channel lacks stays at minus infinity.
    const Channel& first = columns_.front();
    data.columns = first.centres.size();
    // Each column's time is the midpoint of its first and last spectrum's middles.
    for (const auto& [start, end] : first.centres) data.seconds.push_back((start + end) / 2.0);
    data.powerDb.assign(data.channels * data.rows * data.columns, empty);
    for (unsigned ch = 0; ch < channels_; ++ch) {
        const Channel& channel = columns_[ch];
        const size_t columns = std::min(channel.centres.size(), data.columns);
        for (size_t c = 0; c < columns; ++c) {
            for (size_t r = 0; r < rows_; ++r) {
                data.powerDb[(ch * rows_ + r) * data.columns + c] = channel.power[c * rows_ + r];
            }
        }
    }
    return data;
}

}  // namespace quelvane::python
