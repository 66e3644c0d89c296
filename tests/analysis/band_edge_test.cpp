// The edge of synthetic mean power spectra: a filter's wall, a gentle slope
// into a noise floor, content up to the top, nothing at all.
#include "analysis/band_edge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace quelvane {
namespace {

constexpr unsigned rate = 44100;
constexpr size_t length = 4096;

// Bins 0 .. N/2 with the level (dB, 0 = full-scale sine) that `shape` gives at each frequency.
std::vector<double> Spectrum(const std::function<double(double)>& shape)
{
    std::vector<double> power(length / 2 + 1);
    for (size_t k = 0; k < power.size(); ++k)
        power[k] = std::pow(10.0, shape(static_cast<double>(k) * rate / length) / 10.0);
    return power;
}

TEST(BandEdge, WallIsSharpDeepAndPlacedAtItsPassbandEnd)
{
    // -40 dB up to 16 kHz, falling 120 dB per kHz to a floor of -140 dB.
    const auto power =
        Spectrum([](double hz) { return hz <= 16000 ? -40.0 : std::max(-140.0, -40.0 - (hz - 16000) * 0.12); });
    const auto edge = FindBandEdge(power, rate, length);
    ASSERT_TRUE(edge);
    EXPECT_TRUE(edge->wall);
    EXPECT_FALSE(edge->reachesTop);
    EXPECT_NEAR(edge->bandwidthHz, 16000, 200);  // where a 100 Hz band is 10 dB down
    EXPECT_GT(edge->depthDb, 60);
    EXPECT_GT(edge->sharpnessDbPerKHz, 30);
}

TEST(BandEdge, GentleRollOffIsNoWall)
{
    // 12 dB per octave above 2 kHz from -30 dB, into a floor at -95 dB.
    const auto power = Spectrum([](double hz) {
        const double slope = hz > 2000 ? -30.0 - 12.0 * std::log2(hz / 2000) : -30.0;
        return 10 * std::log10(std::pow(10.0, slope / 10) + std::pow(10.0, -95.0 / 10));
    });
    const auto edge = FindBandEdge(power, rate, length);
    ASSERT_TRUE(edge);
    EXPECT_FALSE(edge->wall);
    EXPECT_LT(edge->sharpnessDbPerKHz, 5);
}

TEST(BandEdge, WallUnderFaintContentIsFound)
{
    // An encoder's lowpass at 15 kHz, with a faint band 55 dB down between
    // 17 and 18.5 kHz: a decoder's aliasing, a resampler's leftovers.
    const auto power = Spectrum([](double hz) {
        if (hz <= 15000) return -40.0;
        if (hz >= 17000 && hz <= 18500) return -95.0;
        return -150.0;
    });
    const auto edge = FindBandEdge(power, rate, length);
    ASSERT_TRUE(edge);
    EXPECT_TRUE(edge->wall);
    EXPECT_NEAR(edge->bandwidthHz, 15000, 200);
}

TEST(BandEdge, LoneToneIsNoWall)
{
    // A 12 kHz test tone and nothing else: as deep a drop as a filter's, with no band below it.
    const auto power = Spectrum([](double hz) { return std::fabs(hz - 12000) < 15 ? -6.0 : -200.0; });
    const auto edge = FindBandEdge(power, rate, length);
    ASSERT_TRUE(edge);
    EXPECT_NEAR(edge->bandwidthHz, 12000, 120);
    EXPECT_FALSE(edge->wall);
}

TEST(BandEdge, ContentToTheTopReachesTheNyquistFrequency)
{
    const auto power = Spectrum([](double hz) { return -50.0 - 6.0 * std::log2(std::max(hz, 100.0) / 100); });
    const auto edge = FindBandEdge(power, rate, length);
    ASSERT_TRUE(edge);
    EXPECT_TRUE(edge->reachesTop);
    EXPECT_FALSE(edge->wall);
    EXPECT_EQ(edge->bandwidthHz, rate / 2.0);
}

TEST(BandEdge, NothingAboveTheFloorHasNoEdge)
{
    const auto power = Spectrum([](double) { return -200.0; });
    EXPECT_FALSE(FindBandEdge(power, rate, length));
}

TEST(BandEdge, DropAcrossMeasuresTheBandsAroundAFrequency)
{
    const auto power = Spectrum([](double hz) { return hz < 20000 ? -30.0 : -90.0; });
    EXPECT_NEAR(*DropAcross(power, rate, length, 20000), 60.0, 0.5);
    EXPECT_FALSE(DropAcross(power, rate, length, 21800));  // no room left above it
}

}  // namespace
}  // namespace quelvane
