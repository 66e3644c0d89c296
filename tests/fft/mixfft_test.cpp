// MixedRadixFft as its callers see it.

#include "fft/mixfft.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "dft_reference.h"
#include "fft/fft_plan.h"

namespace quelvane {
namespace {

using testing::ComplexVector;
using testing::IsAdmissibleLength;
using testing::RandomVector;
using testing::ReferenceDft;
using testing::RelativeError;
using testing::Transform;

ComplexVector RealInput(const std::vector<double>& re)
{
    return {re, std::vector<double>(re.size(), 0.0)};
}

struct ExactCase {
    const char* name;
    ComplexVector in;
    ComplexVector out;
};

// Small lengths with a single stage depend only on the butterfly formulas
// and their constants, so their outputs are known to the last bit.
TEST(MixedRadixFft, SmallLengthsAreExact)
{
    const double r3 = 0.86602540378444;
    const double r8 = 0.70710678118655;
    const ExactCase cases[] = {
        {"n=1 passes the value through", {{0.25}, {-3.5}}, {{0.25}, {-3.5}}},
        {"n=2 sum and difference", {{3.0, 0.5}, {1.0, -2.0}}, {{3.5, 2.5}, {-1.0, 3.0}}},
        {"n=3 unit at 1", RealInput({0, 1, 0}), {{1, -0.5, -0.5}, {0, -r3, r3}}},
        {"n=8 unit at 1",
         RealInput({0, 1, 0, 0, 0, 0, 0, 0}),
         {{1, r8, 0, -r8, -1, -r8, 0, r8}, {0, -r8, -1, -r8, 0, r8, 1, r8}}},
    };
    for (const ExactCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ComplexVector out = Transform(c.in);
        EXPECT_EQ(out.re, c.out.re);
        EXPECT_EQ(out.im, c.out.im);
    }
}

// Every butterfly maps a unit at x0 to ones and every twiddle meets only
// zeros, so the result is exact whatever the plan.
TEST(MixedRadixFft, ImpulseAtZeroGivesOnesForEveryAdmissibleLength)
{
    for (int n = 1; n <= 3000; ++n) {
        if (!IsAdmissibleLength(n)) {
            continue;
        }
        ComplexVector in{std::vector<double>(n, 0.0), std::vector<double>(n, 0.0)};
        in.re[0] = 1.0;
        const ComplexVector out = Transform(in);
        for (int k = 0; k < n; ++k) {
            ASSERT_EQ(out.re[k], 1.0) << "n " << n << " k " << k;
            ASSERT_EQ(out.im[k], 0.0) << "n " << n << " k " << k;
        }
    }
}

TEST(MixedRadixFft, ConstantOnesAt1024)
{
    const ComplexVector out = Transform(RealInput(std::vector<double>(1024, 1.0)));
    EXPECT_EQ(out.re[0], 1024.0);
    EXPECT_EQ(out.im[0], 0.0);
    for (int k = 1; k < 1024; ++k) {
        ASSERT_EQ(out.re[k], 0.0) << "k " << k;
        ASSERT_EQ(out.im[k], 0.0) << "k " << k;
    }
}

// The odd-prime stage takes its roots from fftPi, not from π: the result is
// off the exact root by about 2e-8.
TEST(MixedRadixFft, SevenUsesRootsOfFftPi)
{
    std::vector<double> re(7, 0.0);
    re[1] = 1.0;
    const ComplexVector out = Transform(RealInput(re));
    EXPECT_NEAR(out.re[1], 0.6234897823, 1e-10);
    EXPECT_NEAR(out.im[1], -0.7818314980, 1e-10);
    const double exactRe = std::cos(2.0 * std::numbers::pi / 7.0);
    const double exactIm = -std::sin(2.0 * std::numbers::pi / 7.0);
    EXPECT_GT(std::hypot(out.re[1] - exactRe, out.im[1] - exactIm), 1e-8);
}

// Against a long double DFT with the same π the transform is not off by
// rounding alone, for two reasons of its design: the fixed butterflies'
// constants stand for angles of the true π, and the odd-prime butterfly and
// the stage twiddles treat 2*fftPi as a full turn, which it misses by 1.7e-7.
// Over the admissible lengths up to 3000 the worst relative error measured
// is 2.4e-7 (n = 2926); the tolerance is 4e-7. A wrong twiddle, sign or
// output order is off by order 1.
TEST(MixedRadixFft, AgreesWithDftUsingFftPi)
{
    const long double pi = FftPi();
    double worst = 0.0;
    int worstLength = 0;
    for (int n = 1; n <= 3000; ++n) {
        if (!IsAdmissibleLength(n)) {
            continue;
        }
        const ComplexVector in = RandomVector(n, static_cast<unsigned>(n));
        const double error = RelativeError(Transform(in), ReferenceDft(in, pi));
        EXPECT_LT(error, 4e-7) << "n " << n;
        if (error > worst) {
            worst = error;
            worstLength = n;
        }
    }
    RecordProperty("worst_relative_error", std::to_string(worst));
    RecordProperty("worst_length", worstLength);
}

// The lengths the system uses, against the exact transform: fftPi in the
// twiddles leaves 1.2e-7 (512) and 1.4e-7 (1024).
TEST(MixedRadixFft, AgreesWithTrueDftForSystemLengths)
{
    for (int n : {512, 1024}) {
        SCOPED_TRACE(n);
        const ComplexVector in = RandomVector(n, 7u);
        EXPECT_LT(RelativeError(Transform(in), ReferenceDft(in, std::numbers::pi_v<long double>)), 5e-7);
    }
}

TEST(MixedRadixFft, LeavesTheInputsUnchanged)
{
    for (int n : {1, 6, 7, 36, 74, 1000, 1024, 1369}) {
        SCOPED_TRACE(n);
        const ComplexVector in = RandomVector(n, 11u);
        ComplexVector kept = in;
        std::vector<double> outRe(n), outIm(n);
        MixedRadixFft(n, kept.re.data(), kept.im.data(), outRe.data(), outIm.data());
        EXPECT_EQ(std::memcmp(kept.re.data(), in.re.data(), n * sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(kept.im.data(), in.im.data(), n * sizeof(double)), 0);
    }
}

TEST(MixedRadixFft, NonPositiveLengthDoesNothing)
{
    for (int n : {0, -1, -1024, INT_MIN}) {
        SCOPED_TRACE(n);
        const double inRe[2] = {1.0, 2.0};
        const double inIm[2] = {3.0, 4.0};
        double outRe[2] = {-7.0, -7.0};
        double outIm[2] = {-9.0, -9.0};
        MixedRadixFft(n, inRe, inIm, outRe, outIm);
        EXPECT_EQ(outRe[0], -7.0);
        EXPECT_EQ(outRe[1], -7.0);
        EXPECT_EQ(outIm[0], -9.0);
        EXPECT_EQ(outIm[1], -9.0);
        // Nothing is dereferenced at all.
        MixedRadixFft(n, nullptr, nullptr, nullptr, nullptr);
    }
}

// The scratch belongs to each call: transforms running side by side give
// the same bits as the same transforms run one after another.
TEST(MixedRadixFft, ConcurrentCallsDoNotInterfere)
{
    const int lengths[] = {512, 1024, 1369, 74 * 9};
    std::vector<ComplexVector> inputs, expected;
    for (int n : lengths) {
        inputs.push_back(RandomVector(n, static_cast<unsigned>(n)));
        expected.push_back(Transform(inputs.back()));
    }
    std::vector<int> mismatches(std::size(lengths), 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < std::size(lengths); ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round) {
                const ComplexVector out = Transform(inputs[t]);
                if (out.re != expected[t].re || out.im != expected[t].im) {
                    ++mismatches[t];
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (std::size_t t = 0; t < std::size(lengths); ++t) {
        EXPECT_EQ(mismatches[t], 0) << "n " << lengths[t];
    }
}

// A prime factor above the limit prints two lines' worth of text without a
// final newline and ends the process with status 1.
TEST(MixedRadixFft, PrimeFactorAboveLimitEndsTheProcess)
{
    const struct {
        int n;
        const char* reported;
    } cases[] = {
        {41, "    41"},
        {1763, "    43"},  // 41 x 43: the largest prime is reported
        {82, "    41"},
        {1000003, "1000003"},  // wider than the field
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        std::vector<double> inRe(c.n, 1.0), inIm(c.n, 0.0), outRe(c.n), outIm(c.n);
        const testing::ChildOutcome outcome =
            testing::RunInChild([&] { MixedRadixFft(c.n, inRe.data(), inIm.data(), outRe.data(), outIm.data()); });
        ASSERT_TRUE(outcome.exited);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.out, std::string("\nPrime factor of FFT length too large : ") + c.reported +
                                   "\nPlease modify the value of maxPrimeFactor in mixfft");
        EXPECT_EQ(outcome.err, "");
    }
}

}  // namespace
}  // namespace quelvane
