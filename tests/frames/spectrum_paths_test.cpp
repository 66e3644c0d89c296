// The frame spectrum runs a transform cut down to the imaginary parts of the
// lower half of the bins, with its tables made once per call. Its levels and
// mean levels must be bit for bit those that the general transform gives, on
// every frame of every stream the tests have.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include "fft/mixfft.h"
#include "frames/frame_source.h"
#include "frames/frame_spectrum.h"
#include "test_streams.h"

namespace quelvane {
namespace {

using testing::AllTestStreams;
using testing::U16;

// The spectrum as MixedRadixFft gives it: the whole complex transform of the
// samples as doubles, zero-padded, with zero imaginary parts.
FrameSpectrum GeneralSpectrum(std::span<const int32_t> samples)
{
    const int n = samples.size() >= 1024 ? 1024 : 512;
    std::array<double, 1024> inRe{}, inIm{}, outRe{}, outIm{};
    const size_t used = std::min<size_t>(n, samples.size());
    for (size_t i = 0; i < used; ++i) inRe[i] = static_cast<double>(samples[i]);
    MixedRadixFft(n, inRe.data(), inIm.data(), outRe.data(), outIm.data());
    FrameSpectrum spectrum;
    LevelsFromImaginary(n, outIm.data(), spectrum);
    return spectrum;
}

bool SameBits(double a, double b)
{
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

TEST(SpectrumPaths, EveryFrameOfEveryStreamMatchesTheGeneralTransform)
{
    long frames = 0;
    long shortFrames = 0;
    int streams = 0;
    for (const auto& path : AllTestStreams()) {
        SCOPED_TRACE(path.filename().string());
        FrameSource source;
        ASSERT_TRUE(source.open(U16(path)));
        // One workspace for the whole stream, as an export call keeps it.
        SpectrumWorkspace work;
        FrameSpectrum fast;
        while (source.nextFrame()) {
            ComputeFrameSpectrum(source.firstChannel(), work, fast);
            const FrameSpectrum general = GeneralSpectrum(source.firstChannel());
            ASSERT_EQ(fast.fftLength, general.fftLength);
            for (int k = 0; k < general.fftLength / 2; ++k)
                ASSERT_TRUE(SameBits(fast.levels[k], general.levels[k]))
                    << "frame " << source.frameCount() << " bin " << k << ": " << fast.levels[k] << " vs "
                    << general.levels[k];
            ASSERT_TRUE(SameBits(fast.meanLevel, general.meanLevel)) << "frame " << source.frameCount();
            ++frames;
            if (general.fftLength == 512) ++shortFrames;
        }
        ++streams;
    }
    EXPECT_GE(streams, 40);
    EXPECT_GT(frames, 4000);
    // Layer I and the 576-sample frames of MPEG-2 and 2.5 take the 512-point path.
    EXPECT_GT(shortFrames, 600);
}

}  // namespace
}  // namespace quelvane
