#include "frames/frame_spectrum.h"

#include <algorithm>
#include <cmath>

#include "fft/mixfft.h"

namespace quelvane {

void ComputeFrameSpectrum(std::span<const int32_t> firstChannel, SpectrumWorkspace& work, FrameSpectrum& spectrum)
{
    // Frames of 1,152 samples drop their last 128; Layer I frames of 384 are
    // padded with zeros to 512.
    const int n = firstChannel.size() >= 1024 ? 1024 : 512;
    const int used = std::min<int>(n, static_cast<int>(firstChannel.size()));
    work.inRe.fill(0.0);
    work.inIm.fill(0.0);
    for (int i = 0; i < used; ++i) work.inRe[i] = static_cast<double>(firstChannel[i]);

    MixedRadixFft(n, work.inRe.data(), work.inIm.data(), work.outRe.data(), work.outIm.data());

    // A bin's level comes from the imaginary part alone: only a negative sine
    // component of the frame at that frequency shows.
    const int half = n / 2;
    double sum = 0.0;
    for (int k = 0; k < half; ++k) {
        const double v = work.outIm[k];
        const double level = v > 0.0 ? 0.5 * std::sqrt(v) * 0x1p-16 : 0.0;
        spectrum.levels[k] = level;
        sum += level;
    }
    spectrum.fftLength = n;
    // The divisor is 512 for both lengths, so a 512-point frame's mean level
    // is half the average of its 256 levels.
    spectrum.meanLevel = sum * 0x1p-9;
}

}  // namespace quelvane
