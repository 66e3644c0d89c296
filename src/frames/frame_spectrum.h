// The spectrum of one decoded frame: the levels of the lower half of the bins
// of a 1024- or 512-point transform of the first channel, and their mean.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace quelvane {

struct FrameSpectrum {
    int fftLength = 1024;              // N: 1024, or 512 for frames shorter than 1024 samples
    std::array<double, 512> levels{};  // bins 0 .. N/2 - 1; entries from N/2 on are unused
    double meanLevel = 0.0;            // sum of the N/2 levels divided by 512
};

// Transform arrays reused for every frame of one call.
struct SpectrumWorkspace {
    std::array<double, 1024> inRe{};
    std::array<double, 1024> inIm{};
    std::array<double, 1024> outRe{};
    std::array<double, 1024> outIm{};
};

// Fills `spectrum` from the raw fixed-point samples of the frame's first
// channel (28 fractional bits, taken unscaled). Allocates nothing.
void ComputeFrameSpectrum(std::span<const int32_t> firstChannel, SpectrumWorkspace& work, FrameSpectrum& spectrum);

}  // namespace quelvane
