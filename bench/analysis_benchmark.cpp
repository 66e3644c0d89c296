// The analysis engine alone, fed ten seconds of synthetic stereo at 44.1 and
// 96 kHz in blocks of 1152 samples, as an MP3 decoder hands them over, with
// and without a spectrum observer.
// Reported per sample per channel, the unit that compares with a decoder's
// cost.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "analysis/audio_analysis.h"

namespace {

void AnalyseStereo(benchmark::State& state)
{
    const auto rate = static_cast<unsigned>(state.range(0));
    const bool integers = state.range(1) != 0;
    const bool observed = state.range(2) != 0;  // a spectrogram watches every spectrum
    const size_t frames = rate * 10;
    std::vector<float> left(frames), right(frames);
    std::vector<int32_t> leftInt(frames), rightInt(frames);
    uint32_t seed = 12345;
    for (size_t i = 0; i < frames; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const float noise = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
        left[i] = 0.3f * static_cast<float>(std::sin(2 * M_PI * 440.0 * i / rate)) + 0.1f * noise;
        right[i] = 0.9f * left[i];
        leftInt[i] = static_cast<int32_t>(left[i] * 32767);
        rightInt[i] = static_cast<int32_t>(right[i] * 32767);
    }
    quelvane::AudioFacts facts;
    facts.sampleRate = rate;
    facts.channels = 2;
    facts.lossless = true;
    facts.bitsPerSample = integers ? 16 : 0;
    const size_t blockLength = 1152;
    for (auto _ : state) {
        size_t framesSeen = 0;
        quelvane::SpectrumObserver observer;
        if (observed) observer = [&](const quelvane::SpectrumFrame& frame) { framesSeen += frame.powerDb.size() > 0; };
        quelvane::AudioAnalysis analysis(facts, observer);
        for (size_t start = 0; start < frames; start += blockLength) {
            const size_t length = std::min(blockLength, frames - start);
            quelvane::DecodedBlock block;
            block.sampleRate = rate;
            block.length = length;
            block.channels = {std::span<const float>(left).subspan(start, length),
                              std::span<const float>(right).subspan(start, length)};
            if (integers)
                block.integerChannels = {std::span<const int32_t>(leftInt).subspan(start, length),
                                         std::span<const int32_t>(rightInt).subspan(start, length)};
            analysis.add(block);
        }
        benchmark::DoNotOptimize(analysis.finish());
        benchmark::DoNotOptimize(framesSeen);
    }
    state.counters["ns_per_sample_per_channel"] = benchmark::Counter(
        static_cast<double>(frames * 2) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::OneK::kIs1000);
}
// Arguments: rate, integer samples too, observer.
BENCHMARK(AnalyseStereo)
    ->Args({44100, 0, 0})
    ->Args({44100, 1, 0})
    ->Args({96000, 1, 0})
    ->Args({44100, 0, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
