#include "frames/frame_spectrum.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace quelvane {

void ComputeFrameSpectrum(std::span<const int32_t> firstChannel, SpectrumWorkspace& work, FrameSpectrum& spectrum)
{
    // Frames of 1,152 samples drop their last 128 and frames of 576 their
    // last 64: the transform reads the samples where they are. Layer I frames
    // of 384 are padded with zeros to 512.
    const int n = firstChannel.size() >= 1024 ? 1024 : 512;
    const int32_t* samples = firstChannel.data();
    if (firstChannel.size() < static_cast<size_t>(n)) {
        std::copy(firstChannel.begin(), firstChannel.end(), work.padded.begin());
        std::fill(work.padded.begin() + firstChannel.size(), work.padded.end(), 0);
        samples = work.padded.data();
    }

    SpectrumTransform& transform = n == 1024 ? work.transform1024 : work.transform512;
    if (transform.length != n) transform = MakeSpectrumTransform(n);
    RunSpectrumTransform(transform, samples, work.imaginary.data());
    LevelsFromImaginary(n, work.imaginary.data(), spectrum);
}

void LevelsFromImaginary(int fftLength, const double* imaginary, FrameSpectrum& spectrum)
{
    // A bin's level comes from the imaginary part alone: only a negative sine
    // component of the frame at that frequency shows. A part that is not
    // above 0 becomes +0 before the square root, and its level is then +0 as
    // it must be. The part is chosen by masking its bits rather than by a
    // branch (which the compiler would make of a plain choice): the sign of
    // the parts changes from bin to bin in a way no branch predictor follows.
    const int half = fftLength / 2;
    double sum = 0.0;
    for (int k = 0; k < half; ++k) {
        const double v = imaginary[k];
        const uint64_t keep = 0 - static_cast<uint64_t>(v > 0.0);
        const double positive = std::bit_cast<double>(std::bit_cast<uint64_t>(v) & keep);
        const double level = 0.5 * std::sqrt(positive) * 0x1p-16;
        spectrum.levels[k] = level;
        sum += level;
    }
    spectrum.fftLength = fftLength;
    // The divisor is 512 for both lengths, so a 512-point frame's mean level
    // is half the average of its 256 levels.
    spectrum.meanLevel = sum * 0x1p-9;
}

}  // namespace quelvane
