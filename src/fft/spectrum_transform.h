// The forward transform of n real integer values, cut down to the imaginary
// parts of bins 0 to n/2 - 1. Each value it gives is bit for bit the one that
// MixedRadixFft gives for the same values with zero imaginary parts: the
// same operations on the same operands, in the same order. What differs is
// what is done once, what is left out and how many butterflies run at once:
// - the plan, the input order of the first stage and the twiddles of every
//   later stage are worked out once, by MakeSpectrumTransform, with the
//   recurrences that MixedRadixFft runs on every call;
// - the last stage computes the imaginary parts of the lower half alone;
// - the arithmetic on the zero imaginary inputs of the first stage is folded
//   away where IEEE arithmetic allows it (0 + 0 is 0; x + 0 is kept, since
//   -0 + 0 is +0);
// - two or four butterflies run at once, side by side in vector lanes, each
//   lane rounded exactly as a lone double.
#pragma once

#include <cstdint>
#include <vector>

#include "fft/fft_plan.h"

namespace quelvane {

// What is the same for every input of one length, and the arrays that the
// stages work in. Made once, used for any number of inputs, by one thread at
// a time.
struct SpectrumTransform {
    int length = 0;  // 0 until made
    FftPlan plan;
    // The input index of point 0 of every first-stage butterfly; point b lies
    // b * plan.groupCount[1] further on.
    std::vector<int> firstStageInput;
    // The twiddle of point 1 at data index d of stage s >= 2 is entry
    // twiddleStart[s] + d; that of point b is its b-th power.
    int twiddleStart[factorTableSize] = {};
    std::vector<double> twiddleRe;
    std::vector<double> twiddleIm;
    // The values between the stages, in the order that MixedRadixFft keeps.
    std::vector<double> workRe;
    std::vector<double> workIm;
    // How many data indices stages 2 on take at once: 4 where the processor
    // has AVX2, else 2. Both give the same bits.
    int lanes = 2;
};

// The most lanes this processor runs at once: 4 with AVX2, else 2.
int WidestLanes();

// The lengths it serves: those whose every stage is of radix 4 or 8, with at
// least two stages, that is the powers of two from 16 on.
bool IsSpectrumTransformLength(int n);

// Works out everything that does not depend on the input, for a length that
// IsSpectrumTransformLength accepts. Allocates; nothing after it does.
SpectrumTransform MakeSpectrumTransform(int n);

// outIm[k] = the imaginary part of bin k of the transform of in[0 ... n - 1],
// for k = 0 ... n/2 - 1. Allocates nothing.
void RunSpectrumTransform(SpectrumTransform& transform, const int32_t* in, double* outIm);

}  // namespace quelvane
