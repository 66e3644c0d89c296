// The spectrum transform against MixedRadixFft: the imaginary parts of the
// lower half of the bins, bit for bit, sign of zero included.

#include "fft/spectrum_transform.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "dft_reference.h"

namespace quelvane {
namespace {

using testing::ComplexVector;
using testing::Transform;

TEST(SpectrumTransform, ServesThePowersOfTwoFromSixteenOn)
{
    struct Case {
        int n;
        bool served;
    };
    const Case cases[] = {{16, true},   {32, true},   {64, true},      {128, true},  {512, true},
                          {1024, true}, {2048, true}, {1 << 20, true}, {8, false},   {4, false},
                          {2, false},   {1, false},   {0, false},      {-16, false}, {12, false},
                          {24, false},  {48, false},  {1000, false},   {1536, false}};
    for (const Case& c : cases) EXPECT_EQ(IsSpectrumTransformLength(c.n), c.served) << c.n;
}

// Inputs that reach every corner: full-scale and small random values, the
// extremes of the range, and sparse or constant inputs whose transforms are
// full of exact zeros of either sign.
std::vector<std::vector<int32_t>> Inputs(int n)
{
    std::mt19937 random(static_cast<unsigned>(n));
    std::uniform_int_distribution<int32_t> full(INT32_MIN, INT32_MAX);
    std::uniform_int_distribution<int32_t> small(-40, 40);
    std::vector<std::vector<int32_t>> inputs;
    auto add = [&](auto value) {
        std::vector<int32_t> in(n);
        for (int i = 0; i < n; ++i) in[i] = value(i);
        inputs.push_back(in);
    };
    add([&](int) { return full(random); });
    add([&](int) { return small(random); });
    add([&](int i) { return i % 2 == 0 ? INT32_MAX : INT32_MIN; });
    add([](int) { return 0; });
    add([](int) { return -7; });
    add([](int i) { return i == 0 ? 1 : 0; });
    add([n](int i) { return i == n / 2 + 3 ? -1 : 0; });
    add([](int i) { return i % 16 == 5 ? 1 << 28 : 0; });
    add([&](int i) { return i < 384 ? full(random) : 0; });
    return inputs;
}

uint64_t Bits(double value)
{
    return std::bit_cast<uint64_t>(value);
}

// Both lane widths: two, which every x86-64 runs, and the widest this
// processor has (four with AVX2), whichever MakeSpectrumTransform picks.
class SpectrumTransformLanes : public ::testing::TestWithParam<int> {};

TEST_P(SpectrumTransformLanes, GivesTheGeneralTransformsImaginaryLowerHalfBitForBit)
{
    for (int n = 16; n <= 8192; n *= 2) {
        SCOPED_TRACE("n " + std::to_string(n));
        // One transform for every input of the length, as a call keeps it.
        SpectrumTransform transform = MakeSpectrumTransform(n);
        transform.lanes = GetParam();
        std::vector<double> outIm(n / 2);
        int inputIndex = 0;
        for (const auto& in : Inputs(n)) {
            ComplexVector general{std::vector<double>(in.begin(), in.end()), std::vector<double>(n, 0.0)};
            const ComplexVector expected = Transform(general);
            RunSpectrumTransform(transform, in.data(), outIm.data());
            for (int k = 0; k < n / 2; ++k) {
                ASSERT_EQ(Bits(outIm[k]), Bits(expected.im[k]))
                    << "input " << inputIndex << " bin " << k << ": " << outIm[k] << " vs " << expected.im[k];
            }
            ++inputIndex;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, SpectrumTransformLanes, ::testing::Values(2, WidestLanes()), [](const auto& info) {
    return "lanes" + std::to_string(info.param) + "_" + std::to_string(info.index);
});

TEST(SpectrumTransform, TakesTheWidestLanesTheProcessorHas)
{
    EXPECT_EQ(MakeSpectrumTransform(512).lanes, WidestLanes());
    EXPECT_TRUE(WidestLanes() == 2 || WidestLanes() == 4);
}

TEST(SpectrumTransform, LeavesItsInputUnchanged)
{
    SpectrumTransform transform = MakeSpectrumTransform(1024);
    const std::vector<int32_t> in = Inputs(1024).front();
    const std::vector<int32_t> kept = in;
    std::vector<double> outIm(512);
    RunSpectrumTransform(transform, in.data(), outIm.data());
    EXPECT_EQ(in, kept);
}

}  // namespace
}  // namespace quelvane
