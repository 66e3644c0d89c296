// Micro-benchmark of colouring one column from the spectrum of a music-like
// frame, whose levels fall into every band.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "frames/frame_spectrum.h"
#include "picture/colour_column.h"

namespace {

quelvane::FrameSpectrum MusicLikeSpectrum(int samples)
{
    // Harmonics of 110 Hz falling with frequency, over a little noise.
    std::vector<int32_t> pcm(samples);
    uint32_t noise = 777;
    for (int i = 0; i < samples; ++i) {
        noise = noise * 1664525u + 1013904223u;
        double value = 0.01 * (static_cast<int32_t>(noise) * 0x1p-31);
        for (int h = 1; h <= 40; ++h) value += 0.2 / h * std::sin(6.283185307179586 * 110.0 * h * i / 44100.0 + h);
        pcm[i] = static_cast<int32_t>(value * 0x1p28);
    }
    quelvane::SpectrumWorkspace work;
    quelvane::FrameSpectrum spectrum;
    quelvane::ComputeFrameSpectrum(pcm, work, spectrum);
    return spectrum;
}

void ColourColumnOfMusicFrame(benchmark::State& state)
{
    const quelvane::FrameSpectrum spectrum = MusicLikeSpectrum(static_cast<int>(state.range(0)));
    quelvane::SpectrumColumn column;
    for (auto _ : state) {
        quelvane::ColourColumn(spectrum, column);
        benchmark::DoNotOptimize(column.data());
        benchmark::ClobberMemory();
    }
}
// 1,152 samples make a 1024-point column, 576 a 512-point one.
BENCHMARK(ColourColumnOfMusicFrame)->Arg(1152)->Arg(576);

}  // namespace
