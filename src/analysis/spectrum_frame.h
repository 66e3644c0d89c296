// One windowed power spectrum of one channel, as the analysis computes it,
// handed to whoever draws or inspects the spectra while the file is read.
#pragma once

#include <cstddef>
#include <span>

namespace quelvane {

// Valid only during the call that hands it over: copy what is kept.
struct SpectrumFrame {
    double startSeconds = 0;         // time of the window's first sample
    unsigned channel = 0;            // 0 = first channel of the file
    unsigned sampleRate = 0;         // Hz
    size_t fftLength = 0;            // window length N; bin k stands for k * sampleRate / N Hz
    std::span<const float> powerDb;  // bins 0 .. N/2; a full-scale sine reads 0 dB at its bin
};

}  // namespace quelvane
