// The butterflies, the root table and one stage's twiddles.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "dft_reference.h"
#include "fft/butterflies.h"
#include "fft/fft_plan.h"

namespace quelvane {
namespace {

using testing::ComplexVector;
using testing::RandomVector;
using testing::ReferenceDft;
using testing::RelativeError;

struct Point {
    double re;
    double im;
};

using ButterflyFunction = void (*)(double*, double*);

// The butterfly applied to the unit impulse at x1: X_k is the k-th root,
// and with the fixed butterflies it comes out as the decimal constants.
std::vector<Point> ImpulseAtOne(ButterflyFunction butterfly, int radix)
{
    std::vector<double> re(radix, 0.0), im(radix, 0.0);
    re[1] = 1.0;
    butterfly(re.data(), im.data());
    std::vector<Point> out;
    for (int k = 0; k < radix; ++k) {
        out.push_back({re[k], im[k]});
    }
    return out;
}

void ExpectExactly(const std::vector<Point>& actual, const std::vector<Point>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(actual[k].re, expected[k].re) << "X" << k << ".re";
        EXPECT_EQ(actual[k].im, expected[k].im) << "X" << k << ".im";
    }
}

TEST(Butterfly, Radix3CarriesItsConstant)
{
    ExpectExactly(ImpulseAtOne(Butterfly3, 3), {{1, 0}, {-0.5, -0.86602540378444}, {-0.5, 0.86602540378444}});
}

TEST(Butterfly, Radix5CarriesItsConstants)
{
    ExpectExactly(ImpulseAtOne(Butterfly5, 5), {{1, 0},
                                                {0.30901699437495, -0.95105651629515},
                                                {-0.80901699437495, -0.58778525229247},
                                                {-0.80901699437495, 0.58778525229247},
                                                {0.30901699437495, 0.95105651629515}});
}

TEST(Butterfly, Radix8CarriesItsConstant)
{
    const double r = 0.70710678118655;
    ExpectExactly(ImpulseAtOne(Butterfly8, 8), {{1, 0}, {r, -r}, {0, -1}, {-r, -r}, {-1, 0}, {-r, r}, {0, 1}, {r, r}});
}

// Each fixed butterfly is a DFT of its radix. The constants are 14-digit
// values of the true π, so the agreement is to about 1e-14, not to the last
// bit; a wrong sign or a swapped output is off by order 1.
TEST(Butterfly, FixedButterfliesAreDfts)
{
    const struct {
        int radix;
        ButterflyFunction butterfly;
    } cases[] = {{2, Butterfly2}, {3, Butterfly3}, {4, Butterfly4},
                 {5, Butterfly5}, {8, Butterfly8}, {10, Butterfly10}};
    for (const auto& c : cases) {
        for (unsigned seed = 1; seed <= 20; ++seed) {
            SCOPED_TRACE(::testing::Message() << "radix " << c.radix << " seed " << seed);
            const ComplexVector in = RandomVector(c.radix, seed);
            ComplexVector out = in;
            c.butterfly(out.re.data(), out.im.data());
            EXPECT_LT(RelativeError(out, ReferenceDft(in, std::numbers::pi_v<long double>)), 1e-13);
        }
    }
}

// What ButterflyOddPrime computes in exact arithmetic. It pairs the input
// x_i with its mirror x_(p-i) and the output X_j with X_(p-j), for i and j in
// 1 ... (p-1)/2, and gives the pair the root of index i*j mod p or its
// conjugate. So the exponent of x_a in X_b is +-(i*j mod p), the sign
// negative when exactly one of a and b is a mirror. With the true π this is
// the DFT; with fftPi it is not quite, as 2*fftPi misses a full turn.
ComplexVector FoldedRootDft(const ComplexVector& in, long double pi)
{
    const int p = static_cast<int>(in.re.size());
    const auto fold = [p](int a) { return 2 * a < p ? a : p - a; };
    const auto sign = [p](int a) { return 2 * a < p ? 1 : -1; };
    ComplexVector out{std::vector<double>(p), std::vector<double>(p)};
    for (int b = 0; b < p; ++b) {
        long double accRe = 0.0L;
        long double accIm = 0.0L;
        for (int a = 0; a < p; ++a) {
            const int exponent = sign(a) * sign(b) * (fold(a) * fold(b) % p);
            const long double angle = 2.0L * pi * exponent / p;
            const long double c = std::cos(angle);
            const long double s = -std::sin(angle);
            accRe += in.re[a] * c - in.im[a] * s;
            accIm += in.re[a] * s + in.im[a] * c;
        }
        out.re[b] = static_cast<double>(accRe);
        out.im[b] = static_cast<double>(accIm);
    }
    return out;
}

// Against that sum with fftPi only the rounding of the root table and of the
// butterfly is left (1.5e-15 at worst); against the true DFT, what fftPi
// leaves (below 2e-7).
TEST(Butterfly, OddPrimeButterflyPairsMirroredPoints)
{
    for (int p : {7, 11, 13, 17, 19, 23, 29, 31, 37}) {
        for (unsigned seed = 1; seed <= 5; ++seed) {
            SCOPED_TRACE(::testing::Message() << "p " << p << " seed " << seed);
            const ComplexVector in = RandomVector(p, seed);
            FftScratch scratch;
            scratch.fftPi = FftPi();
            BuildRootTable(p, scratch);
            for (int i = 0; i < p; ++i) {
                scratch.workRe[i] = in.re[i];
                scratch.workIm[i] = in.im[i];
            }
            ButterflyOddPrime(p, scratch);
            const ComplexVector out{std::vector<double>(scratch.workRe, scratch.workRe + p),
                                    std::vector<double>(scratch.workIm, scratch.workIm + p)};
            EXPECT_LT(RelativeError(out, FoldedRootDft(in, FftPi())), 1e-14);
            EXPECT_LT(RelativeError(out, ReferenceDft(in, std::numbers::pi_v<long double>)), 4e-7);
        }
    }
}

TEST(Butterfly, OddPrimeButterflyLeavesASinglePointAlone)
{
    FftScratch scratch;
    scratch.fftPi = FftPi();
    BuildRootTable(1, scratch);
    scratch.workRe[0] = 0.1;
    scratch.workIm[0] = -0.3;
    ButterflyOddPrime(1, scratch);
    EXPECT_EQ(scratch.workRe[0], 0.1);
    EXPECT_EQ(scratch.workIm[0], -0.3);
}

// The order of the sums is part of the result. The values are chosen so that
// other orders round differently.
TEST(Butterfly, OddPrimeSumsInOrderForSeven)
{
    const double e = std::ldexp(1.0, -54);  // a quarter of the spacing above 1
    const double x[7][2] = {{1.0, -1.0}, {e, 3 * e}, {e, -e}, {3 * e, e}, {e, e}, {e, 5 * e}, {e, e}};
    FftScratch scratch;
    scratch.fftPi = FftPi();
    BuildRootTable(7, scratch);
    for (int i = 0; i < 7; ++i) {
        scratch.workRe[i] = x[i][0];
        scratch.workIm[i] = x[i][1];
    }
    ButterflyOddPrime(7, scratch);

    // X0: x0 plus the mirrored sums in increasing order.
    const double x0Re = ((x[0][0] + (x[1][0] + x[6][0])) + (x[2][0] + x[5][0])) + (x[3][0] + x[4][0]);
    const double x0Im = ((x[0][1] + (x[1][1] + x[6][1])) + (x[2][1] + x[5][1])) + (x[3][1] + x[4][1]);
    EXPECT_EQ(scratch.workRe[0], x0Re);
    EXPECT_EQ(scratch.workIm[0], x0Im);
    // The case tells orders apart: the reverse order and adding the sums
    // together first both give something else.
    const double reverseRe = ((x[0][0] + (x[3][0] + x[4][0])) + (x[2][0] + x[5][0])) + (x[1][0] + x[6][0]);
    const double sumsFirstRe = x[0][0] + (((x[1][0] + x[6][0]) + (x[2][0] + x[5][0])) + (x[3][0] + x[4][0]));
    EXPECT_NE(x0Re, reverseRe);
    EXPECT_NE(x0Re, sumsFirstRe);

    // X1 and X6: starting from x0, the terms of i = 1, 2, 3 (root indices
    // 1, 2, 3) each added in front of the running sum.
    const double* cr = scratch.rootRe;
    const double* ci = scratch.rootIm;
    double lowRe = x[0][0], lowIm = x[0][1], highRe = x[0][0], highIm = x[0][1];
    for (int i = 1; i <= 3; ++i) {
        const double sRe = x[i][0] + x[7 - i][0];
        const double sIm = x[i][1] + x[7 - i][1];
        const double dRe = x[i][0] - x[7 - i][0];
        const double dIm = x[i][1] - x[7 - i][1];
        lowRe = (sRe * cr[i] - dIm * ci[i]) + lowRe;
        lowIm = (sIm * cr[i] + dRe * ci[i]) + lowIm;
        highRe = (sRe * cr[i] + dIm * ci[i]) + highRe;
        highIm = (sIm * cr[i] - dRe * ci[i]) + highIm;
    }
    EXPECT_EQ(scratch.workRe[1], lowRe);
    EXPECT_EQ(scratch.workIm[1], lowIm);
    EXPECT_EQ(scratch.workRe[6], highRe);
    EXPECT_EQ(scratch.workIm[6], highIm);
}

TEST(RootTable, HoldsTheRootsOfFftPi)
{
    for (int radix : {1, 2, 7, 10, 37}) {
        SCOPED_TRACE(radix);
        FftScratch scratch;
        scratch.fftPi = FftPi();
        BuildRootTable(radix, scratch);
        const double w = (scratch.fftPi + scratch.fftPi) / radix;
        // Entry 1 straight from one cosine and one sine, entry 0 exactly 1.
        EXPECT_EQ(scratch.rootRe[0], 1.0);
        EXPECT_EQ(scratch.rootIm[0], 0.0);
        EXPECT_EQ(scratch.rootRe[1], std::cos(w));
        EXPECT_EQ(scratch.rootIm[1], -std::sin(w));
        // The rest by recurrence: close to the true roots of fftPi.
        for (int k = 2; k < radix; ++k) {
            const long double angle = 2.0L * FftPi() * k / radix;
            EXPECT_NEAR(scratch.rootRe[k], std::cos(angle), 1e-14) << "k " << k;
            EXPECT_NEAR(scratch.rootIm[k], -std::sin(angle), 1e-14) << "k " << k;
        }
    }
}

// The second stage of n = 6 (stride 2, radix 3): data index 1 turns point 1
// by the base e^(-i*2*fftPi/6) and point 2 by its square from the
// recurrence. A unit at one of those points comes back as its twiddle in X0.
TEST(RunStage, SecondStageOfSixUsesTheRotatedTwiddles)
{
    const auto twiddleOfPoint = [](int point) {
        double yRe[6] = {}, yIm[6] = {};
        yRe[1 + 2 * point] = 1.0;
        FftScratch scratch;
        scratch.fftPi = FftPi();
        RunStage(2, 3, 1, yRe, yIm, scratch);
        return Point{yRe[1], yIm[1]};
    };
    const Point base = twiddleOfPoint(1);
    const Point square = twiddleOfPoint(2);

    const double angle = (FftPi() + FftPi()) / 6.0;
    const double c = std::cos(angle);
    const double s = -std::sin(angle);
    EXPECT_EQ(base.re, c);
    EXPECT_EQ(base.im, s);
    EXPECT_EQ(square.re, c * c - s * s);
    EXPECT_EQ(square.im, c * s + s * c);

    EXPECT_NEAR(base.re, 0.4999999748, 1e-10);
    EXPECT_NEAR(base.im, -0.8660254184, 1e-10);
    EXPECT_NEAR(square.re, -0.5000000505, 1e-10);
    EXPECT_NEAR(square.im, -0.8660253746, 1e-10);
}

// In a first stage nothing is multiplied: the butterfly sees the points as
// they are, so the stage equals the butterfly on each group.
TEST(RunStage, FirstStageAppliesTheButterflyPerGroup)
{
    const ComplexVector in = RandomVector(15, 3);
    ComplexVector staged = in;
    FftScratch scratch;
    scratch.fftPi = FftPi();
    RunStage(1, 5, 3, staged.re.data(), staged.im.data(), scratch);
    for (int g = 0; g < 3; ++g) {
        double re[5], im[5];
        for (int b = 0; b < 5; ++b) {
            re[b] = in.re[5 * g + b];
            im[b] = in.im[5 * g + b];
        }
        Butterfly5(re, im);
        for (int b = 0; b < 5; ++b) {
            EXPECT_EQ(staged.re[5 * g + b], re[b]);
            EXPECT_EQ(staged.im[5 * g + b], im[b]);
        }
    }
}

}  // namespace
}  // namespace quelvane
