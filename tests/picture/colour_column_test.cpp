#include "picture/colour_column.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numeric>

namespace quelvane {
namespace {

constexpr uint32_t white = 0x00FFFFFF;
constexpr uint32_t floorColour = 0x001E0064;  // red 30, green 0, blue 100

FrameSpectrum SilentSpectrum(int fftLength)
{
    FrameSpectrum spectrum;
    spectrum.fftLength = fftLength;
    return spectrum;
}

// Levels of bins 1 to 10 that sit on and between the reference levels of a
// mean of exactly 1; the other bins are filled so that the levels sum to 512.
FrameSpectrum WorkedExample()
{
    FrameSpectrum spectrum;
    const double firstBins[] = {10, 4, 1, 0.5, 20, 30, 11, 5, 0.75, 0.25};
    for (int k = 1; k <= 10; ++k) spectrum.levels[k] = firstBins[k - 1];
    for (int k = 11; k <= 439; ++k) spectrum.levels[k] = 1;
    spectrum.levels[440] = 0.5;
    spectrum.meanLevel = std::accumulate(spectrum.levels.begin(), spectrum.levels.end(), 0.0) / 512;
    return spectrum;
}

SpectrumColumn Colour(const FrameSpectrum& spectrum)
{
    SpectrumColumn column;
    column.fill(0xDEADBEEF);  // every entry must be written
    ColourColumn(spectrum, column);
    return column;
}

TEST(ColourColumn, SilentFrameIsWhiteAtTheBottomThenFloorColour)
{
    const SpectrumColumn column = Colour(SilentSpectrum(1024));

    // Entries 1 to 3 show the white of entry 0 fading into the floor colour:
    // entry 1 is red 86.25, green 63.75, blue 138.75 after smoothing.
    EXPECT_EQ(column[0], white);
    EXPECT_EQ(column[1], 0x00563F8Au);
    EXPECT_EQ(column[2], 0x002C0F6Du);
    EXPECT_EQ(column[3], 0x00210366u);
    for (int k = 4; k < 512; ++k) EXPECT_EQ(column[k], floorColour) << "entry " << k;
}

TEST(ColourColumn, WorkedExampleGivesTheExpectedEntries)
{
    const FrameSpectrum spectrum = WorkedExample();
    ASSERT_EQ(spectrum.meanLevel, 1.0);
    const FrameSpectrum before = spectrum;

    const SpectrumColumn column = Colour(spectrum);

    // Entry 6 has a smoothed green of about 261.85, which wraps to 5.
    const uint32_t expected[] = {0x00FF843F, 0x00C63C48, 0x00480F9B, 0x00604358, 0x00D7DD16,
                                 0x00F50505, 0x00FCB801, 0x00C64E28, 0x00481374, 0x00280487};
    EXPECT_EQ(column[0], white);
    for (int k = 1; k <= 10; ++k) EXPECT_EQ(column[k], expected[k - 1]) << "entry " << k;
    // Bins 11 to 439 equal the mean (near-mean band, blue 225); the top bin is
    // silent and keeps its unsmoothed floor colour.
    EXPECT_EQ(column[100], 0x001E00E1u);
    EXPECT_EQ(column[511], floorColour);

    EXPECT_EQ(spectrum.levels, before.levels);
    EXPECT_EQ(spectrum.meanLevel, before.meanLevel);
}

// The top entry of a 1024-point column is the unsmoothed band colour of its
// bin, so placing a level there shows the band and the packing directly.
struct BandCase {
    const char* name;
    double meanLevel;
    double level;
    uint32_t expected;
};

void PrintTo(const BandCase& c, std::ostream* os)
{
    *os << c.name;
}

class ColourColumnBand : public testing::TestWithParam<BandCase> {};

TEST_P(ColourColumnBand, TopEntryShowsTheBandColourOfItsLevel)
{
    const BandCase& c = GetParam();
    FrameSpectrum spectrum;
    spectrum.meanLevel = c.meanLevel;  // taken as given, not recomputed
    spectrum.levels[511] = c.level;

    EXPECT_EQ(Colour(spectrum)[511], c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Boundaries, ColourColumnBand,
    testing::Values(BandCase{"zero", 1, 0, floorColour}, BandCase{"equalToHalfMean", 1, 0.5, floorColour},
                    BandCase{"nearMean", 1, 0.6, 0x001E007D},
                    // Blue 149.9999975 becomes 150 when stored as float; truncating the
                    // double would give 149.
                    BandCase{"nearMeanRoundedToFloat", 1, 0.69999999, 0x001E0096},
                    BandCase{"equalToMean", 1, 1, 0x001E00E1},
                    BandCase{"justAboveMean", 1, std::nextafter(1.0, 2.0), 0x00C80000},
                    BandCase{"aboveMeanHalfway", 1, 2.5, 0x00E31B00},  // 227.5 and 27.5 truncate
                    BandCase{"equalToFourMean", 1, 4, 0x00FF3700},
                    BandCase{"justAboveFourMean", 1, std::nextafter(4.0, 5.0), 0x00FF3700},
                    BandCase{"strongHalfway", 1, 7, 0x00FF5200}, BandCase{"equalToTenMean", 1, 10, 0x00FF6E00},
                    BandCase{"justAboveTenMean", 1, std::nextafter(10.0, 11.0), 0x00FFC800},
                    BandCase{"twentyTimesMean", 1, 20, 0x00FFFF00},
                    BandCase{"greenJustBelow256", 1, 20.18, 0x00FFFF00},  // 255.99 packs as 255
                    BandCase{"greenJustAbove256", 1, 20.2, 0x00FF0000},   // 256.1 wraps to 0
                    BandCase{"greenWraps", 1, 30, 0x00FF3600},            // 310 wraps to 54
                    // The near-mean band grows with the absolute level: 350 wraps to 94.
                    BandCase{"nearMeanOfALargerMean", 2, 2, 0x001E005E},
                    BandCase{"strongOfALargerMean", 2, 20, 0x00FF6E00}, BandCase{"silentFrame", 0, 0, floorColour}),
    [](const testing::TestParamInfo<BandCase>& info) { return std::string(info.param.name); });

TEST(ColourColumn, ShortFrameFillsTheLowerHalfAndLeavesTheUpperHalfBlack)
{
    FrameSpectrum shortFrame = WorkedExample();
    shortFrame.fftLength = 512;
    shortFrame.levels[0] = 50;                                  // bin 0 is white whatever its level
    shortFrame.levels[255] = 20;                                // green 255: entry 255 keeps it unsmoothed
    for (int k = 256; k < 512; ++k) shortFrame.levels[k] = 30;  // beyond N/2: never read

    FrameSpectrum longFrame = shortFrame;
    longFrame.fftLength = 1024;

    const SpectrumColumn shortColumn = Colour(shortFrame);
    const SpectrumColumn longColumn = Colour(longFrame);

    EXPECT_EQ(shortColumn[0], white);
    // Smoothing entry k looks no higher than bin k + 1, so entries 1 to 254
    // come out as they would in a 1024-point frame with the same levels.
    for (int k = 1; k <= 254; ++k) EXPECT_EQ(shortColumn[k], longColumn[k]) << "entry " << k;
    EXPECT_EQ(shortColumn[255], 0x00FFFF00u);
    EXPECT_NE(longColumn[255], 0x00FFFF00u);
    for (int k = 256; k < 512; ++k) EXPECT_EQ(shortColumn[k], 0u) << "entry " << k;
}

TEST(ColourColumn, SilentShortFrame)
{
    const SpectrumColumn column = Colour(SilentSpectrum(512));

    EXPECT_EQ(column[0], white);
    EXPECT_EQ(column[1], 0x00563F8Au);
    EXPECT_EQ(column[2], 0x002C0F6Du);
    EXPECT_EQ(column[3], 0x00210366u);
    for (int k = 4; k <= 255; ++k) EXPECT_EQ(column[k], floorColour) << "entry " << k;
    for (int k = 256; k < 512; ++k) EXPECT_EQ(column[k], 0u) << "entry " << k;
}

TEST(ColourColumn, NothingOfAnEarlierFrameShowsThrough)
{
    FrameSpectrum loud;
    loud.meanLevel = 1;
    loud.levels.fill(20);  // every bin yellow

    FrameSpectrum shortFrame = WorkedExample();
    shortFrame.fftLength = 512;

    SpectrumColumn reused;
    ColourColumn(loud, reused);
    ColourColumn(shortFrame, reused);

    EXPECT_EQ(reused, Colour(shortFrame));
}

TEST(ColourColumn, LevelsAboveAZeroMeanStillGiveADefinedColumn)
{
    // Not a spectrum a frame can have (a zero mean means every level is 0),
    // but the division by zero must not reach an undefined conversion: the
    // infinite greens pack as 0.
    FrameSpectrum spectrum;
    spectrum.levels[5] = 1;

    const SpectrumColumn column = Colour(spectrum);

    EXPECT_EQ(column[0], white);
    EXPECT_EQ(column[3], 0x00210366u);  // below bin 4 nothing changes
    EXPECT_EQ(column[5] & 0x0000FF00u, 0u);
    EXPECT_EQ(column[511], floorColour);
}

}  // namespace
}  // namespace quelvane
