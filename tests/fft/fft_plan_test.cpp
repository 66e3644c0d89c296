// The stage plan: factorisation, strides, group counts and the gather.

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "dft_reference.h"
#include "fft/fft_plan.h"
#include "fft/mixfft.h"

namespace quelvane {
namespace {

using testing::IsAdmissibleLength;

std::vector<int> Radices(const FftPlan& plan)
{
    return std::vector<int>(plan.radix + 1, plan.radix + 1 + plan.factorCount);
}

std::vector<int> Strides(const FftPlan& plan)
{
    return std::vector<int>(plan.stride + 1, plan.stride + 1 + plan.factorCount);
}

std::vector<int> GroupCounts(const FftPlan& plan)
{
    return std::vector<int>(plan.groupCount, plan.groupCount + 1 + plan.factorCount);
}

TEST(FftPlan, PiIsRoundedToSinglePrecision)
{
    EXPECT_EQ(FftPi(), 3.1415927410125732);
}

struct PlanCase {
    int n;
    std::vector<int> radix;       // stage 1 first
    std::vector<int> stride;      // stages 1 ... m
    std::vector<int> groupCount;  // 0 ... m
};

TEST(FftPlan, BuildPlanGivesTheStageTables)
{
    const PlanCase cases[] = {
        {1, {1}, {1}, {1, 1}},
        {6, {2, 3}, {1, 2}, {6, 3, 1}},
        {14, {7, 2}, {1, 7}, {14, 2, 1}},
        {16, {4, 4}, {1, 4}, {16, 4, 1}},
        {36, {3, 3, 4}, {1, 3, 9}, {36, 12, 4, 1}},
        {40, {4, 10}, {1, 4}, {40, 10, 1}},
        {74, {37, 2}, {1, 37}, {74, 2, 1}},
        {128, {4, 4, 8}, {1, 4, 16}, {128, 32, 8, 1}},
        {512, {8, 8, 8}, {1, 8, 64}, {512, 64, 8, 1}},
        {1000, {10, 10, 10}, {1, 10, 100}, {1000, 100, 10, 1}},
        {1024, {4, 4, 8, 8}, {1, 4, 16, 128}, {1024, 256, 64, 8, 1}},
        {2048, {4, 8, 8, 8}, {1, 4, 32, 256}, {2048, 512, 64, 8, 1}},
        // A single odd prime, and a square of the largest one (the trial bound
        // must reach the square root itself).
        {7, {7}, {1}, {7, 1}},
        {1369, {37, 37}, {1, 37}, {1369, 37, 1}},
        // The 2 stays when there is no 8 to pair it with.
        {20, {2, 10}, {1, 2}, {20, 10, 1}},
        // The 8 that turns into a 4 need not sit next to the 2.
        {48, {4, 3, 4}, {1, 4, 12}, {48, 12, 4, 1}},
        // Primes of 7 and more run first, largest first.
        {2 * 7 * 7 * 11, {11, 7, 7, 2}, {1, 11, 77, 539}, {1078, 98, 14, 2, 1}},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.n);
        const FftPlan plan = BuildPlan(c.n);
        EXPECT_EQ(Radices(plan), c.radix);
        EXPECT_EQ(Strides(plan), c.stride);
        EXPECT_EQ(GroupCounts(plan), c.groupCount);
    }
}

TEST(FftPlan, LargeLengthsFitTheTables)
{
    const PlanCase cases[] = {
        // 3^19, the most stages a 32-bit length can have.
        {1162261467, std::vector<int>(19, 3), {}, {}},
        // 2^28: eight 8s and a 2, the last 8 and the 2 become 4, 4.
        {268435456, {4, 4, 8, 8, 8, 8, 8, 8, 8, 8}, {}, {}},
        // 2^30: ten 8s.
        {1073741824, std::vector<int>(10, 8), {}, {}},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.n);
        const FftPlan plan = BuildPlan(c.n);
        EXPECT_EQ(Radices(plan), c.radix);
        EXPECT_EQ(plan.groupCount[plan.factorCount], 1);
    }
}

TEST(FftPlan, FactorLengthPutsALargePrimeFirst)
{
    // Lengths that BuildPlan refuses; radix[1] is what the message reports.
    const PlanCase cases[] = {
        {41, {41}, {}, {}},       {82, {41, 2}, {}, {}},        {1681, {41, 41}, {}, {}},
        {1763, {43, 41}, {}, {}}, {1000003, {1000003}, {}, {}}, {2147483647, {2147483647}, {}, {}},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(Radices(FactorLength(c.n)), c.radix);
    }
}

int LargestPrimeFactor(int n)
{
    int largest = 1;
    for (int p = 2; p <= n; ++p) {
        while (n % p == 0) {
            largest = p;
            n /= p;
        }
    }
    return largest;
}

bool IsStageRadix(int r)
{
    switch (r) {
        case 2:
        case 3:
        case 4:
        case 5:
        case 8:
        case 10:
            return true;
        default:
            return r >= 7 && r <= maxPrimeFactor && LargestPrimeFactor(r) == r;
    }
}

// The properties the stages rely on, over every admissible length up to 5000.
TEST(FftPlan, EveryAdmissiblePlanIsConsistent)
{
    for (int n = 2; n <= 5000; ++n) {
        if (!IsAdmissibleLength(n)) {
            continue;
        }
        SCOPED_TRACE(n);
        const FftPlan plan = BuildPlan(n);
        const int m = plan.factorCount;
        ASSERT_GE(m, 1);
        ASSERT_LT(m, factorTableSize);
        EXPECT_EQ(plan.groupCount[0], n);
        int product = 1;
        int twos = 0;
        int eights = 0;
        for (int s = 1; s <= m; ++s) {
            const int r = plan.radix[s];
            EXPECT_TRUE(IsStageRadix(r)) << "radix " << r;
            EXPECT_EQ(plan.stride[s], product);
            EXPECT_EQ(plan.stride[s] * r * plan.groupCount[s], n);
            product *= r;
            twos += r == 2;
            eights += r == 8;
        }
        EXPECT_EQ(product, n);
        EXPECT_EQ(plan.groupCount[m], 1);
        EXPECT_LE(twos, 1);
        EXPECT_FALSE(twos == 1 && eights > 0) << "a 2 left beside an 8";
        if (LargestPrimeFactor(n) >= 7) {
            EXPECT_EQ(plan.radix[1], LargestPrimeFactor(n));
        }
    }
}

// Output i of the gather receives the input whose index has the digits of i
// in reverse significance: i = d1 + r1*(d2 + r2*(d3 + ...)) and
// k = d1*groupCount[1] + d2*groupCount[2] + ...
std::vector<double> DigitReversedIndices(const FftPlan& plan)
{
    const int n = plan.groupCount[0];
    std::vector<double> expected(n);
    for (int i = 0; i < n; ++i) {
        std::int64_t k = 0;
        int rest = i;
        for (int s = 1; s <= plan.factorCount; ++s) {
            k += static_cast<std::int64_t>(rest % plan.radix[s]) * plan.groupCount[s];
            rest /= plan.radix[s];
        }
        expected[i] = static_cast<double>(k);
    }
    return expected;
}

TEST(FftPlan, PermuteInputGathersInDigitReversedOrder)
{
    for (int n : {1, 7, 36, 74, 1000, 1024, 1078, 1369, 2048}) {
        SCOPED_TRACE(n);
        const FftPlan plan = BuildPlan(n);
        std::vector<double> inRe(n), inIm(n), outRe(n), outIm(n);
        std::iota(inRe.begin(), inRe.end(), 0.0);
        std::iota(inIm.begin(), inIm.end(), static_cast<double>(n));
        PermuteInput(plan, inRe.data(), inIm.data(), outRe.data(), outIm.data());

        const std::vector<double> expected = DigitReversedIndices(plan);
        EXPECT_EQ(outRe, expected);
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(outIm[i], expected[i] + n) << "output " << i;
        }
    }
}

TEST(FftPlan, PermuteInputFor1024)
{
    const FftPlan plan = BuildPlan(1024);
    std::vector<double> inRe(1024), inIm(1024, 0.0), outRe(1024), outIm(1024);
    std::iota(inRe.begin(), inRe.end(), 0.0);
    PermuteInput(plan, inRe.data(), inIm.data(), outRe.data(), outIm.data());
    EXPECT_EQ(std::vector<double>(outRe.begin(), outRe.begin() + 6), (std::vector<double>{0, 256, 512, 768, 64, 320}));
    EXPECT_EQ(outRe[1023], 1023.0);
}

}  // namespace
}  // namespace quelvane
