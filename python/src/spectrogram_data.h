// The spectrogram as numbers: the engine's spectra of every channel, in dB,
// gathered while the file is analysed.
//
// With a width, the columns are the readable picture's own grid
// (SpectrogramGrid): the file's duration shared out evenly, each cell the
// greatest power that fell in it. Without one, every spectrum is a column of
// its own until there are `maxColumns` of them; past that, neighbouring
// columns are merged in pairs (keeping the greater power) as often as
// needed, so that a long file holds between maxColumns / 2 and maxColumns
// columns, each the maximum of the same number of consecutive spectra.
// Without a height there is one row per bin of the transform.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/spectrum_frame.h"
#include "decoding/decoded_audio.h"
#include "readable_picture/spectrogram_grid.h"

namespace quelvane::python {

inline constexpr int defaultMaxColumns = 2048;

struct SpectrogramRequest {
    std::optional<int> width;   // columns over the file's duration; nullopt: one per spectrum, up to maxColumns
    std::optional<int> height;  // rows from 0 Hz to the Nyquist frequency; nullopt: one per bin
    int maxColumns = defaultMaxColumns;
};

struct SpectrogramData {
    unsigned channels = 0;
    size_t rows = 0;
    size_t columns = 0;
    std::vector<float> powerDb;         // channel by channel, row by row (lowest first), column by column
    std::vector<double> frequenciesHz;  // each row's frequency: its bin's, or the middle of its band
    std::vector<double> seconds;        // each column's middle
};

class SpectrogramCollector {
public:
    // For a file of `facts`; `expectedSeconds` is the length that a width's
    // columns share out. problem() is not empty when no spectrogram can be
    // made (a size that makes no sense, an unknown length with a width).
    SpectrogramCollector(const SpectrogramRequest& request, const AudioFacts& facts,
                         std::optional<double> expectedSeconds);

    const std::string& problem() const { return problem_; }
    void add(const SpectrumFrame& frame);
    SpectrogramData finish();

private:
    struct Channel {
        std::vector<float> power;  // column by column, `rows_` each
        std::vector<std::pair<double, double>> centres;  // first and last spectrum's middle per column
        size_t spectra = 0;
        size_t perColumn = 1;  // spectra per column
    };
    void mergePairs(Channel& channel);

    std::string problem_;
    unsigned channels_ = 0;
    unsigned sampleRate_ = 0;
    size_t fftLength_ = 0;
    size_t bins_ = 0;
    size_t rows_ = 0;
    bool rowPerBin_ = true;
    std::vector<double> frequencies_;
    std::optional<SpectrogramGrid> grid_;  // with a width
    // Without a width:
    size_t maxColumns_ = 0;
    std::vector<std::pair<uint32_t, uint32_t>> rowBins_;
    std::vector<Channel> columns_;
};

}  // namespace quelvane::python
