// The stage plan of the mixed-radix FFT: how a length splits into stage
// radices, the stride and group count of every stage, and the digit-reversed
// gather that puts the input in the order the stages expect.
#pragma once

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

// Gathers the n inputs into the outputs in digit-reversed order. The outputs
// must not overlap the inputs.
void PermuteInput(const FftPlan& plan, const double* inRe, const double* inIm, double* outRe, double* outIm);

}  // namespace quelvane
