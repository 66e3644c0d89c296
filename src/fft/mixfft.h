// The mixed-radix FFT: an unnormalised forward complex transform of any
// length whose prime factors do not exceed maxPrimeFactor.
#pragma once

namespace quelvane {

inline constexpr int maxPrimeFactor = 37;

// out[k] = sum over j of in[j] * e^(-2*pi*i*j*k/n), with pi rounded to single
// precision (fftPi). The inputs are only read; the outputs must not overlap
// them. A prime factor of n above maxPrimeFactor prints the limit message to
// standard output and ends the process with status 1. n < 1 does nothing:
// no array is read or written. Each call keeps its scratch on its own stack
// and allocates nothing, so concurrent calls are safe.
void MixedRadixFft(int n, const double* inRe, const double* inIm, double* outRe, double* outIm);

}  // namespace quelvane
