// Micro-benchmarks of the readable picture: adding one spectrum to the grid
// (per spectrum), drawing the picture of a filled grid and saving it (per
// picture), at the default size of 1200 x 600 plot pixels.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "readable_picture.h"

namespace {

using namespace quelvane;

// A music-like power spectrum of `fftLength` points at 44.1 kHz: harmonics
// of 110 Hz falling with frequency over noise, ending at 19 kHz.
std::vector<float> MusicLikePower(size_t fftLength, uint32_t seed)
{
    std::vector<float> power(fftLength / 2 + 1);
    for (size_t k = 0; k < power.size(); ++k) {
        seed = seed * 1664525u + 1013904223u;
        const double hz = static_cast<double>(k) * 44100 / static_cast<double>(fftLength);
        double db = (hz < 19'000 ? -60 - hz / 1000 : -115) + 6.0 * (seed >> 8) / 16777216.0;
        const double harmonic = std::fmod(hz, 110.0);
        if (hz < 8000 && (harmonic < 25 || harmonic > 85)) db += 30;
        power[k] = static_cast<float>(db);
    }
    return power;
}

ReadablePictureInput BenchInput()
{
    ReadablePictureInput input;
    input.name = "benchmark.mp3";
    input.factsLine = "MPEG audio \xC2\xB7 mp3 \xC2\xB7 320 kbps \xC2\xB7 44.1 kHz \xC2\xB7 stereo \xC2\xB7 4:00";
    input.verdictLine = "no evidence of a lossy source";
    input.bandwidthHz = 19'000;
    input.spans = {{40, 80}};
    return input;
}

// A stereo grid for four minutes, filled as the analysis of a 4-minute file
// fills it: a spectrum of each channel every half window.
SpectrogramGrid FilledGrid(const ReadablePictureInput& input)
{
    auto grid = MakeSpectrogramGrid(*ReadableGridShape(input, 2, 44100, 240));
    const std::vector<float> power = MusicLikePower(2048, 1);
    for (double start = 0; start < 240; start += 1024.0 / 44100) {
        for (unsigned channel = 0; channel < 2; ++channel) AddSpectrum(*grid, {start, channel, 44100, 2048, power});
    }
    return std::move(*grid);
}

void AddSpectrumToGrid(benchmark::State& state)
{
    const auto fftLength = static_cast<size_t>(state.range(0));
    const ReadablePictureInput input = BenchInput();
    auto grid = MakeSpectrogramGrid(*ReadableGridShape(input, 2, 44100, 240));
    const std::vector<float> power = MusicLikePower(fftLength, 7);
    const double hop = static_cast<double>(fftLength) / 2 / 44100;
    double start = 0;
    for (auto _ : state) {
        AddSpectrum(*grid, {start, 0, 44100, fftLength, power});
        start = start < 239 ? start + hop : 0;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(AddSpectrumToGrid)->Arg(1024)->Arg(2048)->Arg(4096)->Unit(benchmark::kMicrosecond);

void DrawPicture(benchmark::State& state)
{
    const ReadablePictureInput input = BenchInput();
    const SpectrogramGrid grid = FilledGrid(input);
    for (auto _ : state) {
        auto image = DrawReadablePicture(input, grid);
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(DrawPicture)->Unit(benchmark::kMillisecond);

void DrawAndSavePicture(benchmark::State& state)
{
    const ImageFormat format = state.range(0) == 0 ? ImageFormat::png : ImageFormat::jpeg;
    const ReadablePictureInput input = BenchInput();
    const SpectrogramGrid grid = FilledGrid(input);
    const std::string name = "/tmp/readable-picture-benchmark-" + std::to_string(::getpid()) +
                             (format == ImageFormat::png ? ".png" : ".jpg");
    const std::u16string wide(name.begin(), name.end());
    for (auto _ : state) {
        auto image = DrawReadablePicture(input, grid);
        if (!SaveReadablePicture(*image, wide, format)) state.SkipWithError("the picture was not saved");
    }
    ::unlink(name.c_str());
}
BENCHMARK(DrawAndSavePicture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
