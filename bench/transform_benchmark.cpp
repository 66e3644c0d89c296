// Micro-benchmarks of the transform at the two lengths that frames use: the
// general MixedRadixFft, and the spectrum transform that the frame spectrum
// runs instead, with its tables made once before the timed loop, in two
// lanes and in as many as the processor has.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "fft/mixfft.h"
#include "fft/spectrum_transform.h"

namespace {

// A frame-like input: a few partials and a little noise at about a quarter
// of full scale (2^28 is 1.0).
std::vector<int32_t> FrameLikeSamples(int n)
{
    std::vector<int32_t> samples(n);
    uint32_t noise = 12345;
    for (int i = 0; i < n; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const double t = i / 44100.0;
        const double value = 0.1 * std::sin(6.283185307179586 * 440.0 * t) +
                             0.05 * std::sin(6.283185307179586 * 3520.0 * t) +
                             0.02 * (static_cast<int32_t>(noise) * 0x1p-31);
        samples[i] = static_cast<int32_t>(value * 0x1p28);
    }
    return samples;
}

void MixedRadixFftOfRealFrame(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::vector<int32_t> samples = FrameLikeSamples(n);
    std::vector<double> inRe(samples.begin(), samples.end()), inIm(n, 0.0), outRe(n), outIm(n);
    for (auto _ : state) {
        quelvane::MixedRadixFft(n, inRe.data(), inIm.data(), outRe.data(), outIm.data());
        benchmark::DoNotOptimize(outIm.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(MixedRadixFftOfRealFrame)->Arg(512)->Arg(1024);

void SpectrumTransformOfRealFrame(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::vector<int32_t> samples = FrameLikeSamples(n);
    quelvane::SpectrumTransform transform = quelvane::MakeSpectrumTransform(n);
    transform.lanes = static_cast<int>(state.range(1));
    std::vector<double> outIm(n / 2);
    for (auto _ : state) {
        quelvane::RunSpectrumTransform(transform, samples.data(), outIm.data());
        benchmark::DoNotOptimize(outIm.data());
        benchmark::ClobberMemory();
    }
}
// Two lanes as on any x86-64, and four where the processor has AVX2.
BENCHMARK(SpectrumTransformOfRealFrame)->ArgsProduct({{512, 1024}, {2, quelvane::WidestLanes()}});

}  // namespace
