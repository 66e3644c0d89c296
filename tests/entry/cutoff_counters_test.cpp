/*
 * Tests the cut-off step of the analysis: FrameCutoffHz turns a FrameSpectrum into the frequency
 * of its highest bin whose level reaches 0.6 of the mean level, CountFrame adds that frequency to
 * the nine threshold counters, and MakeCutoffReport lays them out as a report. Bins map to hertz
 * as bin * 44100 / fftLength, truncated: bin 267 of 1024 gives 11498.9, so 11498. The counters are
 * cumulative: a frame counts at the first countedBy of them and at none above.
 */
#include "entry/cutoff_counters.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quelvane {
namespace {

// A spectrum whose only level sits on `bin`: that bin is the cut-off.
FrameSpectrum SingleBin(int fftLength, int bin)
{
    // Only `bin` has a nonzero level, and 1.0 is far above 0.6 * 1/512, so that bin is the highest
    // one reaching the threshold.
    FrameSpectrum s;
    s.fftLength = fftLength;
    s.levels[bin] = 1.0;
    s.meanLevel = 1.0 / 512.0;
    return s;
}

struct BinCase {
    int fftLength;
    int bin;
    int32_t hz;
    // The pairs of cases straddle counter boundaries, which are not the report's labels: 11541 Hz
    // already counts at the first counter while 11498 does not, and 19509 counts at the ninth
    // while 19466 does not.
    int countedBy;  // how many of the nine counters count the frame
};

class CutoffBins : public ::testing::TestWithParam<BinCase> {};

TEST_P(CutoffBins, MapToHertzAndThresholds)
{
    const BinCase c = GetParam();
    const int32_t hz = FrameCutoffHz(SingleBin(c.fftLength, c.bin));
    EXPECT_EQ(hz, c.hz);
    CutoffCounters counters;
    CountFrame(hz, counters);
    for (int k = 0; k < thresholdCount; ++k) EXPECT_EQ(counters.counts[k], k < c.countedBy ? 1.0 : 0.0) << k;
}

INSTANTIATE_TEST_SUITE_P(Thresholds, CutoffBins,
                         ::testing::Values(BinCase{1024, 267, 11498, 0}, BinCase{1024, 268, 11541, 1},
                                           BinCase{1024, 452, 19466, 8}, BinCase{1024, 453, 19509, 9},
                                           BinCase{1024, 511, 22006, 9}, BinCase{1024, 1, 43, 0},
                                           BinCase{512, 133, 11455, 0}, BinCase{512, 134, 11541, 1},
                                           BinCase{512, 226, 19466, 8}, BinCase{512, 227, 19552, 9},
                                           BinCase{512, 255, 21963, 9}));

// A default spectrum gives the last bin below N/2: 511 * 44100 / 1024 = 22006, and 255 * 44100 /
// 512 = 21963.
TEST(FrameCutoff, ASilentFrameReachesTheTopBin)
{
    FrameSpectrum silent;
    EXPECT_EQ(FrameCutoffHz(silent), 22006);
    silent.fftLength = 512;
    EXPECT_EQ(FrameCutoffHz(silent), 21963);
}

TEST(FrameCutoff, ALevelEqualToTheThresholdCountsAndOneJustBelowDoesNot)
{
    // Levels of 511.4 and about 0.6 sum to exactly 512, so the mean level is
    // 1 and the threshold is the double 0.6.
    struct Case {
        double level;
        int cutoffBin;
    };
    for (const Case c : {Case{0.6, 300}, Case{std::nextafter(0.6, 0.0), 5}}) {
        FrameSpectrum s;
        s.levels[5] = 511.4;
        s.levels[300] = c.level;
        // Both sums must be exactly 512 in doubles, or the mean of 1 would not put the threshold
        // at exactly 0.6.
        ASSERT_EQ(s.levels[5] + s.levels[300], 512.0);
        s.meanLevel = 1.0;
        // At 0.6, bin 300 reaches the threshold and is the cut-off; one step below, the highest
        // qualifying bin falls back to 5.
        EXPECT_EQ(FrameCutoffHz(s), c.cutoffBin * 44100 / 1024) << c.level;
    }
}

TEST(CutoffReport, PairsLabelsWithTruncatedCounts)
{
    CutoffCounters counters;
    // The report stores int32 values, so the double counts must come out as whole numbers; here
    // 100, 90, …, 20.
    for (int k = 0; k < thresholdCount; ++k) counters.counts[k] = 100.0 - 10.0 * k;
    const CutoffReport report = MakeCutoffReport(123, counters);
    EXPECT_EQ(report[0], 123);
    for (int k = 0; k < thresholdCount; ++k) {
        EXPECT_EQ(report[1 + 2 * k], 12000 + 1000 * k);
        EXPECT_EQ(report[2 + 2 * k], 100 - 10 * k);
    }
}

}  // namespace
}  // namespace quelvane
