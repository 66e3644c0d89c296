// The stage plan of the mixed-radix FFT: how a length splits into stage
// radices, the stride and group count of every stage, and the digit-reversed
// gather that puts the input in the order the stages expect.
#pragma once

#include <cstdint>

namespace quelvane {

// One factor 2 at most and otherwise factors of at least 3: a length that fits
// in a signed 32-bit integer has at most 19 stages. Index 0 of radix and
// stride is unused, so the tables hold 20 entries.
inline constexpr int factorTableSize = 20;

// Stage s (1 ... factorCount) runs butterflies of radix[s] points lying
// stride[s] apart, in groupCount[s] groups per data index.
// stride[s] * radix[s] * groupCount[s] == n for every stage.
struct FftPlan {
    int factorCount = 0;
    int radix[factorTableSize] = {};
    int stride[factorTableSize] = {};
    int groupCount[factorTableSize] = {};  // groupCount[0] == n
};

// π rounded to single precision and widened again: every angle of the
// transform derives from this value, never from the full-precision π.
double FftPi();

// Splits n (>= 1) into stage radices, the largest prime factor first; fills
// factorCount and radix only. A prime factor above maxPrimeFactor is returned
// as radix[1] like any other; BuildPlan is the one that refuses it.
FftPlan FactorLength(int n);

// The full plan for n (>= 1). A prime factor above maxPrimeFactor prints the
// limit message to standard output and ends the process with status 1.
FftPlan BuildPlan(int n);

// Calls visit(i, k) for every output index i = 0 .. n - 1, in this order,
// with the input index k that the digit-reversed gather puts there.
template <class Visit>
void VisitDigitReversedOrder(const FftPlan& plan, Visit visit)
{
    const int n = plan.groupCount[0];
    // A mixed-radix odometer over the output index i, least significant digit
    // first; the input index k carries the same digits with the reverse
    // significance. Before a carry is resolved k can pass n, hence 64 bits.
    int digit[factorTableSize] = {};
    std::int64_t k = 0;
    for (int i = 0; i < n - 1; ++i) {
        visit(i, static_cast<int>(k));
        k += plan.groupCount[1];
        ++digit[1];
        int j = 1;
        // The last stage's digit never wraps within n - 1 steps, so j stays
        // within the plan and groupCount[j + 1] within the table.
        while (digit[j] >= plan.radix[j]) {
            digit[j] = 0;
            k += plan.groupCount[j + 1];
            k -= plan.groupCount[j - 1];
            ++j;
            ++digit[j];
        }
    }
    visit(n - 1, n - 1);
}

// Gathers the n inputs into the outputs in digit-reversed order. The outputs
// must not overlap the inputs.
void PermuteInput(const FftPlan& plan, const double* inRe, const double* inIm, double* outRe, double* outIm);

}  // namespace quelvane
