// The spectrum of one decoded frame: the levels of the lower half of the bins
// of a 1024- or 512-point transform of the first channel, and their mean.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "fft/spectrum_transform.h"

namespace quelvane {

struct FrameSpectrum {
    int fftLength = 1024;              // N: 1024, or 512 for frames shorter than 1024 samples
    std::array<double, 512> levels{};  // bins 0 .. N/2 - 1; entries from N/2 on are unused
    double meanLevel = 0.0;            // sum of the N/2 levels divided by 512
};

// What one call reuses for every frame: the transforms of both lengths, each
// made when the first frame that needs it arrives, and their arrays.
struct SpectrumWorkspace {
    SpectrumTransform transform1024;
    SpectrumTransform transform512;
    std::array<int32_t, 512> padded{};  // a frame shorter than 512 samples, zero-filled
};

// Fills `spectrum` from the raw fixed-point samples of the frame's first
// channel (28 fractional bits, taken unscaled). Allocates nothing once both
// transforms of the workspace are made.
void ComputeFrameSpectrum(std::span<const int32_t> firstChannel, SpectrumWorkspace& work, FrameSpectrum& spectrum);

// The levels and the mean level of an N-point transform from the imaginary
// parts of its bins 0 .. N/2 - 1, which may lie in spectrum.levels itself.
void LevelsFromImaginary(int fftLength, const double* imaginary, FrameSpectrum& spectrum);

}  // namespace quelvane
