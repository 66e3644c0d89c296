// The windowed spectrum that the analysis hands over while it reads a file.
// The analysis declares it in analysis/spectrum_frame.h; until that header is
// part of the tree, the same record is declared here, field for field.
#pragma once

#if __has_include("analysis/spectrum_frame.h")
#include "analysis/spectrum_frame.h"
#else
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
#endif
