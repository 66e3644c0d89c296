// The bandwidth estimate: where the cut-offs of the sounding frames pile up.
#include "estimate.h"

#include <gtest/gtest.h>

#include <vector>


namespace quelvane::cli {
namespace {

// Only the cut-off, the mean level and the sample rate vary between test frames; at the default
// 44.1 kHz, a 1152-sample frame lasts about 26.1 ms, and the default level of 0.05 makes a frame
// count as sounding.
FrameCutoff Frame(int32_t cutoffHz, double meanLevel = 0.05, unsigned sampleRate = 44'100)
{
    return FrameCutoff{1, 0.0, 1024, cutoffHz, meanLevel, sampleRate, 1152};
}

TEST(PileUpCutoff, FindsTheMiddleOfTheDensestRun)
{
    struct Case {
        const char* what;
        std::vector<int32_t> cutoffs;
        std::optional<int32_t> expected;
    };
    // A run is the cut-offs that fit in a 500 Hz window, and the estimate is its middle value:
    // {12000, 12043, 12086} and {18000, 18043, 18086} each hold three, the tie goes to the higher,
    // so 18043; 16000, 16500 and 17000 never share a window, so three runs of one tie and 17000
    // wins.
    const std::vector<Case> cases = {
        {"no cut-off", {}, std::nullopt},
        {"one cut-off", {15977}, 15977},
        {"a pile at the lowpass with a spread below it",
         {9000, 10000, 11000, 12000, 13000, 15900, 15950, 15977, 16020, 16063}, 15977},
        {"a pile at the lowpass with a spread above it",
         {15900, 15950, 15977, 16020, 16063, 17000, 18000, 19000, 20000, 21000}, 15977},
        {"the higher of two equal piles", {12000, 12043, 12086, 18000, 18043, 18086}, 18043},
        {"a window is 500 Hz: 500 apart are two runs", {16000, 16500, 17000}, 17000},
    };
    for (Case c : cases) {
        EXPECT_EQ(PileUpCutoff(c.cutoffs), c.expected) << c.what;
    }
}

TEST(VerdictFor, SplitsHalfAKilohertzBelowTheLabels)
{
    // Each boundary is inclusive on the upper class: 19500 is full but 19499 is high, 17500 is
    // high, 15500 is medium, and everything from 15499 down to 0 is low.
    const std::vector<std::pair<int32_t, Verdict>> cases = {
        {22006, Verdict::full},  {19500, Verdict::full},   {19499, Verdict::high},  {17500, Verdict::high},
        {17499, Verdict::medium}, {15500, Verdict::medium}, {15499, Verdict::low}, {0, Verdict::low},
    };
    for (const auto& [hz, verdict] : cases) EXPECT_EQ(VerdictFor(hz), verdict) << hz;
}

TEST(EstimateCollector, SilentFramesDoNotMakeABandLimitedFileFullBand)
{
    // Three seconds of sound stopping at 16 kHz between many more silent
    // frames, whose cut-off is the top bin.
    EstimateCollector collector;
    // Silent frames still count toward frames and silentFrames, but they stay out of the pile-up;
    // otherwise these 400 frames at 22006 would be the densest run and the verdict would be full.
    for (int i = 0; i < 400; ++i) collector.add(Frame(22006, 0.0));
    for (int i = 0; i < 40; ++i) {
        for (int32_t hz : {15934, 15977, 16020}) collector.add(Frame(hz));
    }
    const BandwidthEstimate estimate = collector.finish();
    EXPECT_EQ(estimate.frames, 520);
    EXPECT_EQ(estimate.silentFrames, 400);
    EXPECT_EQ(estimate.soundingFrames, 120);
    // The three sounding cut-offs span 86 Hz, so they form one run whose middle, 15977, falls in
    // the medium band of 15500 to 17499.
    EXPECT_EQ(estimate.audioHz, 15977);
    EXPECT_EQ(estimate.verdict, Verdict::medium);
}

TEST(EstimateCollector, LeavesOutTheEncodersLeftoversBelowTheSoundFloor)
{
    EstimateCollector collector;
    for (int i = 0; i < 10; ++i) collector.add(Frame(22006, 0.0));
    // A level of 0.00018 is not silent but lies below the sound floor, so the frame is neither
    // sounding nor a cut-off; with no sounding frames audioHz stays empty and the verdict is
    // silent, not tooShort.
    collector.add(Frame(16666, 0.00018));  // the tail a silent encode ends with
    const BandwidthEstimate estimate = collector.finish();
    EXPECT_EQ(estimate.soundingFrames, 0);
    EXPECT_FALSE(estimate.audioHz);
    EXPECT_EQ(estimate.verdict, Verdict::silent);
}

TEST(EstimateCollector, LessThanTwoSecondsOfSoundIsTooShortToJudge)
{
    // 1152-sample frames at 44.1 kHz: 76 of them last 1.99 s, 77 last 2.01 s.
    for (const auto& [frames, verdict] : std::vector<std::pair<int, Verdict>>{
             {1, Verdict::tooShort}, {76, Verdict::tooShort}, {77, Verdict::medium}}) {
        EstimateCollector collector;
        for (int i = 0; i < 500; ++i) collector.add(Frame(22006, 0.0));
        // The 500 silent frames, about 13 s, do not count toward the two seconds; only these
        // frames do.
        for (int i = 0; i < frames; ++i) collector.add(Frame(15977));
        const BandwidthEstimate estimate = collector.finish();
        EXPECT_EQ(estimate.verdict, verdict) << frames;
        EXPECT_EQ(estimate.audioHz, 15977) << frames;  // the estimate is still given
    }
}

TEST(EstimateCollector, NoFrameIsEmpty)
{
    // With no frame added at all the verdict is empty, which is distinct from silent, and the
    // sample rate stays 0.
    const BandwidthEstimate estimate = EstimateCollector{}.finish();
    EXPECT_EQ(estimate.frames, 0);
    EXPECT_EQ(estimate.sampleRate, 0u);
    EXPECT_EQ(estimate.verdict, Verdict::empty);
}

TEST(EstimateCollector, RescalesToTheFilesOwnRate)
{
    // 20 kHz in a 48 kHz file lies at bin 426 and counts as 18346 Hz.
    EstimateCollector collector;
    for (int i = 0; i < 100; ++i) collector.add(Frame(18346, 0.05, 48'000));
    // A single 44.1 kHz frame among a hundred at 48 kHz does not change the rate reported for the
    // file.
    collector.add(Frame(18346, 0.05, 44'100));
    const BandwidthEstimate estimate = collector.finish();
    EXPECT_EQ(estimate.sampleRate, 48'000u);
    EXPECT_EQ(estimate.countScaleHz, 18346);
    // The pile-up is found on the 44.1 kHz scale, giving countScaleHz, and is then rescaled to the
    // file's rate: 18346 × 48000 / 44100 ≈ 19968.3, reported as 19968, which is at or above 19500,
    // so full.
    EXPECT_EQ(estimate.audioHz, 19968);
    EXPECT_EQ(estimate.verdict, Verdict::full);
}

}  // namespace
}  // namespace quelvane::cli
