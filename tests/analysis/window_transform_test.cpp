// The windowed power spectrum: lengths per rate, a full-scale sine at 0 dB
// on the real frequency scale, and the spectra that the observer receives.
#include "analysis/window_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/audio_analysis.h"

namespace quelvane {
namespace {

TEST(WindowTransform, LengthGivesBinsOfTwelveHertzOrLess)
{
    // Bin width is rate / length: 44,100 / 4096 ≈ 10.8 Hz, 48,000 / 4096 ≈ 11.7 Hz and 8,000 /
    // 1024 ≈ 7.8 Hz, each at or below 12 Hz.
    const std::pair<unsigned, size_t> cases[] = {{8000, 1024},  {22050, 2048}, {44100, 4096},
                                                 {48000, 4096}, {96000, 8192}, {192000, 16384}};
    for (const auto& [rate, length] : cases) EXPECT_EQ(FftLengthFor(rate), length) << rate;
}

TEST(WindowTransform, FullScaleSineReadsOneAtItsBin)
{
    const size_t n = 4096;
    WindowTransform transform(n);
    ASSERT_TRUE(transform.ok());
    std::vector<float> samples(n), power(n / 2 + 1);
    const size_t bin = 372;  // 4005 Hz at 44.1 kHz
    // Exactly 372 cycles fit the window, so the sine's power stays within a few bins around 372,
    // and bins ten away read below 1e-9.
    for (size_t i = 0; i < n; ++i) samples[i] = static_cast<float>(std::sin(2 * M_PI * bin * i / n));
    transform.powerSpectrum(samples, power);
    EXPECT_NEAR(power[bin], 1.0, 1e-3);
    EXPECT_LT(power[bin + 10], 1e-9);
    EXPECT_LT(power[bin - 10], 1e-9);
}

TEST(WindowTransform, DecibelsAreTenLogTenOfThePower)
{
    std::vector<float> power, db;
    // Powers from 1e-19 up to just under 1e3, each 1.37 times the one before, span about 220 dB.
    for (double p = 1e-19; p < 1e3; p *= 1.37) power.push_back(static_cast<float>(p));
    power.push_back(0.0f);  // silence: the floor
    db.resize(power.size());
    PowerToDb(power, db);
    for (size_t k = 0; k + 1 < power.size(); ++k)
        EXPECT_NEAR(db[k], 10.0 * std::log10(static_cast<double>(power[k])), 1e-3) << power[k];
    EXPECT_NEAR(db.back(), -200.0, 1e-3);
}

TEST(AudioAnalysis, ObserverSeesEveryWindowOfEveryChannelOnTheRealScale)
{
    AudioFacts facts;
    facts.sampleRate = 48000;
    facts.channels = 2;
    std::vector<SpectrumFrame> frames;
    std::vector<float> peakHz;
    AudioAnalysis analysis(facts, [&](const SpectrumFrame& frame) {
        frames.push_back(frame);
        size_t best = 0;
        for (size_t k = 1; k < frame.powerDb.size(); ++k)
            if (frame.powerDb[k] > frame.powerDb[best]) best = k;
        // Bin k stands for k * rate / length Hz.
        peakHz.push_back(static_cast<float>(best * frame.sampleRate / static_cast<double>(frame.fftLength)));
        EXPECT_NEAR(frame.powerDb[best], 0.0, 1.5);  // full-scale sines, between bins at worst
    });
    // One second: 1 kHz on the left, 15 kHz on the right, in odd-sized blocks.
    std::vector<float> left(48000), right(48000);
    for (size_t i = 0; i < left.size(); ++i) {
        left[i] = static_cast<float>(std::sin(2 * M_PI * 1000.0 * i / 48000));
        right[i] = static_cast<float>(std::sin(2 * M_PI * 15000.0 * i / 48000));
    }
    // Blocks of 1000 samples make windows of 4096 with a hop of 2048 cross block boundaries.
    for (size_t start = 0; start < left.size(); start += 1000) {
        const size_t length = std::min<size_t>(1000, left.size() - start);
        DecodedBlock block;
        block.sampleRate = 48000;
        block.length = length;
        block.channels = {std::span<const float>(left).subspan(start, length),
                          std::span<const float>(right).subspan(start, length)};
        analysis.add(block);
    }
    const AnalysisResult result = analysis.finish();
    const size_t n = FftLengthFor(48000);
    // Windows advance by half their length: (48,000 - 4096) / 2048 + 1 = 22 full windows per
    // channel, 44 frames in all, with none from the partial tail.
    const size_t windows = (48000 - n) / (n / 2) + 1;
    ASSERT_EQ(frames.size(), 2 * windows);
    for (size_t i = 0; i < frames.size(); ++i) {
        // Within each window the frames alternate by channel, left first, and each window starts
        // 2048 samples after the one before.
        EXPECT_EQ(frames[i].channel, i % 2);
        EXPECT_DOUBLE_EQ(frames[i].startSeconds, static_cast<double>((i / 2) * (n / 2)) / 48000);
        // The 6 Hz tolerance is about half a bin of 11.7 Hz: 1 kHz lies between bins 85 and 86,
        // and bin 85 reads about 996 Hz.
        EXPECT_NEAR(peakHz[i], i % 2 == 0 ? 1000.0 : 15000.0, 6.0);
    }
    // One second of audio is analysed, yet it is still judged too short.
    EXPECT_EQ(result.verdict, Verdict::tooShortToJudge);
}

TEST(AudioAnalysis, BlocksInsideATagAreLeftOut)
{
    AudioFacts facts;
    facts.sampleRate = 44100;
    facts.channels = 1;
    AudioAnalysis analysis(facts);
    std::vector<float> junk(44100, 0.5f);
    DecodedBlock block;
    block.sampleRate = 44100;
    block.length = junk.size();
    block.channels = {junk};
    // A whole second of constant samples flagged as inside a tag must add nothing: no samples are
    // counted and the verdict is empty.
    block.insideTag = true;
    analysis.add(block);
    const AnalysisResult result = analysis.finish();
    EXPECT_EQ(result.samplesPerChannel, 0u);
    EXPECT_EQ(result.verdict, Verdict::empty);
}

}  // namespace
}  // namespace quelvane
