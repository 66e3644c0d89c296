// Spectra made up for the readable picture's tests: a floor of noise, Hann
// windowed tones, clicks and band-limited noise, as the analysis would hand
// them over.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "spectrogram_grid.h"

namespace quelvane::testing {

inline constexpr size_t testFftLength = 2048;
inline constexpr double floorDb = -110;

// Power in dB of a Hann window's response `offset` bins from a full-scale
// sine: 0 dB at the sine, -6 dB one bin away, nothing beyond two.
inline double HannLobeDb(double offset)
{
    const double d = std::fabs(offset);
    if (d >= 2) return floorDb;
    if (d < 1e-9) return 0;
    if (std::fabs(d - 1) < 1e-9) return 20 * std::log10(0.5);
    const double pi = 3.141592653589793;
    const double response = std::sin(pi * d) / (pi * d) / (1 - d * d);
    return std::fmax(20 * std::log10(std::fabs(response)), floorDb);
}

// Bins 0 .. N/2 at the floor, with the noise a fixed seed gives (+-3 dB).
inline std::vector<float> FloorSpectrum(uint32_t seed)
{
    std::vector<float> power(testFftLength / 2 + 1);
    for (float& bin : power) {
        seed = seed * 1664525u + 1013904223u;
        bin = static_cast<float>(floorDb + 6.0 * (seed >> 8) / 16777216.0 - 3.0);
    }
    return power;
}

inline std::vector<float> ToneSpectrum(double hz, unsigned rate, uint32_t seed)
{
    std::vector<float> power = FloorSpectrum(seed);
    const double bin = hz * testFftLength / rate;
    for (size_t k = 0; k < power.size(); ++k) {
        power[k] = std::fmax(power[k], static_cast<float>(HannLobeDb(static_cast<double>(k) - bin)));
    }
    return power;
}

// Noise at `levelDb` from 0 Hz up to `topHz`, the floor above.
inline std::vector<float> BandSpectrum(double topHz, double levelDb, unsigned rate, uint32_t seed)
{
    std::vector<float> power = FloorSpectrum(seed);
    for (size_t k = 0; k < power.size(); ++k) {
        if (static_cast<double>(k) * rate / testFftLength <= topHz) power[k] += static_cast<float>(levelDb - floorDb);
    }
    return power;
}

inline SpectrumFrame Frame(double startSeconds, unsigned channel, unsigned rate, const std::vector<float>& power)
{
    return {startSeconds, channel, rate, testFftLength, power};
}

// The start of every window of a file lasting `seconds`, a hop of a quarter
// window apart.
inline std::vector<double> WindowStarts(double seconds, unsigned rate)
{
    const double hop = testFftLength / 4.0 / rate;
    std::vector<double> starts;
    for (double start = 0; start + testFftLength / static_cast<double>(rate) <= seconds; start += hop) {
        starts.push_back(start);
    }
    return starts;
}

}  // namespace quelvane::testing
