// The column colouring against a plain, line-by-line rendering of its rules,
// on many spectra: the fast colouring (four bins at a time, eight smoothing
// stretches side by side), with and without AVX2, must give every entry bit
// for bit.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>

#include "picture/colour_column.h"

namespace quelvane {
namespace {

uint32_t ByteOf(float value) { return static_cast<uint32_t>(static_cast<int32_t>(value)) & 0xFFu; }

SpectrumColumn PlainColourColumn(const FrameSpectrum& s)
{
    const int bins = s.fftLength == 512 ? 256 : 512;
    const double m = s.meanLevel;
    const double half = m * 0.5, four = m * 4, ten = 10 * m;
    std::array<float, 512> r{}, g{}, b{};
    r[0] = g[0] = b[0] = 255;
    for (int k = 1; k < bins; ++k) {
        const double x = s.levels[k];
        if (x > ten) {
            r[k] = 255, g[k] = static_cast<float>(((x - ten) / ten) * 55 + 200), b[k] = 0;
        } else if (x > four) {
            r[k] = 255, g[k] = static_cast<float>(((x - four) / (ten - four)) * 55 + 55), b[k] = 0;
        } else if (x > m) {
            const double f = (x - m) / (four - m);
            r[k] = static_cast<float>(55 * f + 200), g[k] = static_cast<float>(55 * f), b[k] = 0;
        } else if (x > half) {
            r[k] = 30, g[k] = 0, b[k] = static_cast<float>((x - half) * 250 + 100);
        } else {
            r[k] = 30, g[k] = 0, b[k] = 100;
        }
    }
    SpectrumColumn column{};
    const auto pack = [&](int k) { return ByteOf(r[k]) << 16 | ByteOf(g[k]) << 8 | ByteOf(b[k]); };
    column[0] = pack(0);
    for (int k = 1; k < bins - 1; ++k) {
        for (auto* c : {&r, &g, &b})
            (*c)[k] = static_cast<float>((((0.5 * (*c)[k - 1]) + (*c)[k]) + (0.5 * (*c)[k + 1])) * 0.5);
        column[k] = pack(k);
    }
    column[bins - 1] = pack(bins - 1);
    return column;
}

// Spectra of several shapes: noisy levels, sparse spikes, levels sitting on
// the reference levels, and a lone spike near the middle of the column over
// a tiny mean, where the colours change most abruptly.
FrameSpectrum MakeSpectrum(std::mt19937_64& random, int shape, int fftLength)
{
    FrameSpectrum s;
    s.fftLength = fftLength;
    const int bins = fftLength / 2;
    std::exponential_distribution<double> noisy(1.0);
    std::uniform_int_distribution<int> anyBin(1, bins - 1);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    switch (shape) {
    case 0:
        for (int k = 0; k < bins; ++k) s.levels[k] = unit(random) < 0.5 ? 0.0 : noisy(random);
        break;
    case 1:
        for (int i = 0; i < 8; ++i) s.levels[anyBin(random)] = 100.0 * unit(random);
        break;
    case 2:
        s.levels[bins / 2 - 32 + static_cast<int>(unit(random) * 40)] = 1e6 * unit(random);
        for (int k = 1; k < bins; ++k) s.levels[k] += 1e-9 * unit(random);
        break;
    default:
        for (int k = 1; k < bins; ++k) s.levels[k] = 0.001 * (1 + noisy(random)) * std::exp(-k / 60.0);
        break;
    }
    double sum = 0.0;
    for (int k = 0; k < bins; ++k) sum += s.levels[k];
    s.meanLevel = sum * 0x1p-9;
    if (shape == 1) {
        // Put some levels exactly on the reference levels.
        const double refs[] = {s.meanLevel * 0.5, s.meanLevel, s.meanLevel * 4, 10 * s.meanLevel};
        for (int i = 0; i < 8; ++i) {
            const double ref = refs[i % 4];
            s.levels[anyBin(random)] = i < 4 ? ref : std::nextafter(ref, 1e300);
        }
    }
    return s;
}

using Colouring = void (*)(const FrameSpectrum&, SpectrumColumn&);

class ColourColumnReference : public testing::TestWithParam<Colouring> {};

TEST_P(ColourColumnReference, EveryEntryMatchesThePlainRules)
{
    std::mt19937_64 random(20261212);
    int compared = 0;
    for (int round = 0; round < 4000; ++round) {
        for (int fftLength : {1024, 512}) {
            const FrameSpectrum s = MakeSpectrum(random, round % 4, fftLength);
            SpectrumColumn fast;
            GetParam()(s, fast);
            const SpectrumColumn plain = PlainColourColumn(s);
            for (int k = 0; k < fftLength / 2; ++k) {
                ASSERT_EQ(fast[k], plain[k]) << "round " << round << ", length " << fftLength << ", entry " << k;
            }
            ++compared;
        }
    }
    EXPECT_EQ(compared, 8000);
}

INSTANTIATE_TEST_SUITE_P(BothPaths, ColourColumnReference, testing::Values(&ColourColumn, &ColourColumnWithoutAvx2),
                         [](const testing::TestParamInfo<Colouring>& info) {
                             return info.param == &ColourColumn ? "Dispatched" : "WithoutAvx2";
                         });

}  // namespace
}  // namespace quelvane
