#include "frames/frame_spectrum.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace quelvane {
namespace {

constexpr double twoPi = 6.283185307179586;

// A full-scale sine (2^28 is 1.0) exactly on bin `bin` of an `n`-point
// transform, with the sign that gives the bin a positive imaginary part.
std::vector<int32_t> SineOnBin(size_t samples, int n, int bin, double sign)
{
    std::vector<int32_t> pcm(samples);
    for (size_t i = 0; i < samples; ++i)
        pcm[i] = static_cast<int32_t>(std::lround(-sign * 0x1p28 * std::sin(twoPi * bin * double(i) / n)));
    return pcm;
}

FrameSpectrum Spectrum(const std::vector<int32_t>& pcm)
{
    SpectrumWorkspace work;
    FrameSpectrum spectrum;
    ComputeFrameSpectrum(pcm, work, spectrum);
    return spectrum;
}

TEST(FrameSpectrum, SilenceHasNoLevelAtAll)
{
    for (size_t samples : {1152u, 576u, 384u}) {
        const FrameSpectrum s = Spectrum(std::vector<int32_t>(samples, 0));
        EXPECT_EQ(s.meanLevel, 0.0);
        for (int k = 0; k < s.fftLength / 2; ++k) ASSERT_EQ(s.levels[k], 0.0);
    }
}

TEST(FrameSpectrum, TransformLengthFollowsTheFrameLength)
{
    struct Case {
        size_t samples;
        int fftLength;
    };
    for (const Case c : {Case{1152, 1024}, Case{1024, 1024}, Case{1023, 512}, Case{576, 512}, Case{384, 512}})
        EXPECT_EQ(Spectrum(std::vector<int32_t>(c.samples, 1 << 20)).fftLength, c.fftLength) << c.samples;
}

struct SineCase {
    size_t samples;
    int fftLength;
    int bin;
    double peak;  // about 2*sqrt(2) for 1024 points, 2 for 512
    double mean;
};

class FullScaleSine : public ::testing::TestWithParam<SineCase> {};

TEST_P(FullScaleSine, ShowsOnItsBinOnlyWithANegativeSineComponent)
{
    const SineCase c = GetParam();
    const FrameSpectrum s = Spectrum(SineOnBin(c.samples, c.fftLength, c.bin, 1.0));
    ASSERT_EQ(s.fftLength, c.fftLength);
    EXPECT_NEAR(s.levels[c.bin], c.peak, 1e-3);
    EXPECT_NEAR(s.meanLevel, c.mean, 2e-4);
    for (int k = 0; k < c.fftLength / 2; ++k)
        if (k != c.bin) {
            ASSERT_LT(s.levels[k], 1e-3) << k;
        }

    // The opposite sign puts the bin's imaginary part below zero: no level.
    const FrameSpectrum flipped = Spectrum(SineOnBin(c.samples, c.fftLength, c.bin, -1.0));
    EXPECT_EQ(flipped.levels[c.bin], 0.0);
}

INSTANTIATE_TEST_SUITE_P(Lengths, FullScaleSine,
                         ::testing::Values(SineCase{1152, 1024, 100, 2.8284, 0.0055},
                                           SineCase{1152, 1024, 511, 2.8284, 0.0055},
                                           SineCase{576, 512, 60, 2.0, 0.0039}, SineCase{576, 512, 255, 2.0, 0.0039}));

TEST(FrameSpectrum, MeanLevelDividesBy512ForBothLengths)
{
    // Bin 0 of a real input never shows; the mean is the sum over 512.
    for (size_t samples : {1152u, 576u, 384u}) {
        std::vector<int32_t> pcm(samples);
        for (size_t i = 0; i < samples; ++i) pcm[i] = static_cast<int32_t>((i * 2654435761u) >> 4);
        const FrameSpectrum s = Spectrum(pcm);
        EXPECT_EQ(s.levels[0], 0.0);
        double sum = 0.0;
        for (int k = 0; k < s.fftLength / 2; ++k) sum += s.levels[k];
        EXPECT_EQ(s.meanLevel, sum / 512.0);
    }
}

// Every kind of imaginary part, at every position of the vector lanes and in
// the bins left over after them: the level is half the square root of a
// positive part, scaled by 2^-16, and +0 for anything else.
TEST(LevelsFromImaginary, TakesTheSquareRootOfPositivePartsOnly)
{
    const double parts[] = {4.0,    -4.0,   0.0,     -0.0,         0x1p-1074, -0x1p-1074, 1e300, NAN,
                            -NAN,   0x1p40, 2.0,     -INFINITY,    INFINITY,  123.456,    7e-8,  -3.0};
    for (int n : {8, 10, 30, 1024}) {
        SCOPED_TRACE("n " + std::to_string(n));
        std::vector<double> imaginary(n / 2);
        for (size_t k = 0; k < imaginary.size(); ++k) imaginary[k] = parts[k % std::size(parts)];
        FrameSpectrum spectrum;
        LevelsFromImaginary(n, imaginary.data(), spectrum);
        double sum = 0.0;
        for (int k = 0; k < n / 2; ++k) {
            const double v = imaginary[k];
            const double expected = v > 0.0 ? 0.5 * std::sqrt(v) * 0x1p-16 : 0.0;
            EXPECT_EQ(std::bit_cast<uint64_t>(spectrum.levels[k]), std::bit_cast<uint64_t>(expected)) << "bin " << k;
            sum += expected;
        }
        EXPECT_EQ(spectrum.fftLength, n);
        EXPECT_EQ(std::bit_cast<uint64_t>(spectrum.meanLevel), std::bit_cast<uint64_t>(sum * 0x1p-9));
    }
}

TEST(FrameSpectrum, ALayerOneFrameIsPaddedWithZeros)
{
    // 384 samples transform like any shorter-than-1024 frame whose samples
    // from 384 on are zero: only the first 512 enter, the missing ones as 0.
    std::vector<int32_t> short384 = SineOnBin(384, 512, 40, 1.0);
    std::vector<int32_t> padded = short384;
    padded.resize(600, 0);
    const FrameSpectrum a = Spectrum(short384);
    const FrameSpectrum b = Spectrum(padded);
    ASSERT_EQ(a.fftLength, 512);
    for (int k = 0; k < 256; ++k) ASSERT_EQ(a.levels[k], b.levels[k]) << k;
    EXPECT_EQ(a.meanLevel, b.meanLevel);
}

}  // namespace
}  // namespace quelvane
