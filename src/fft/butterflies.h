// One stage of the mixed-radix FFT: the twiddle pass and the butterflies it
// applies. Every rounding is fixed by the order written in butterflies.cpp.
#pragma once

#include "fft/mixfft.h"

namespace quelvane {

// The odd-prime butterfly pairs outputs j and p - j, so it keeps
// (maxPrimeFactor + 1) / 2 sums and differences; entry 0 is unused.
inline constexpr int oddPrimeHalfSize = (maxPrimeFactor + 1) / 2;

// The scratch of one transform call. It lives in the caller's frame, so
// calls on different threads never share it.
struct FftScratch {
    double fftPi = 0.0;
    // e^(-2*pi*i*k/radix) for the current stage's radix.
    double rootRe[maxPrimeFactor] = {};
    double rootIm[maxPrimeFactor] = {};
    // Powers of the twiddle base of the current data index.
    double twPowRe[maxPrimeFactor] = {};
    double twPowIm[maxPrimeFactor] = {};
    // The points of the butterfly in progress.
    double workRe[maxPrimeFactor] = {};
    double workIm[maxPrimeFactor] = {};
    double sumRe[oddPrimeHalfSize] = {};
    double sumIm[oddPrimeHalfSize] = {};
    double diffRe[oddPrimeHalfSize] = {};
    double diffIm[oddPrimeHalfSize] = {};
};

// Fills rootRe/rootIm with the radix-th roots of unity from one cosine and
// one sine; the higher roots by repeated complex multiplication.
void BuildRootTable(int radix, FftScratch& scratch);

// The rotation that carries the twiddle base of one data index to the next
// in a stage of stride x radix points: cos and -sin of 2 * fftPi / (stride *
// radix), the stage's only trigonometric calls besides the root table's.
struct TwiddleStep {
    double cw;
    double sw;
};
TwiddleStep StageTwiddleStep(int stride, int radix, double fftPi);

// The twiddles of the points 0 .. radix - 1 of one data index: the powers of
// its base (rotRe, rotIm), each from the one before by a complex product.
void TwiddlePowers(double rotRe, double rotIm, int radix, double* powRe, double* powIm);

// Turns the base of one data index into the next one's; both new parts are
// made from the old values.
void AdvanceTwiddleBase(const TwiddleStep& step, double& rotRe, double& rotIm);

// Runs one stage in place on yRe/yIm: butterflies of radix points lying
// stride apart, each point but the first turned by its twiddle factor.
void RunStage(int stride, int radix, int groupCount, double* yRe, double* yIm, FftScratch& scratch);

// The dedicated butterflies: a forward DFT of the vector in place, with
// fixed 14-digit rotation constants.
void Butterfly2(double* re, double* im);
void Butterfly3(double* re, double* im);
void Butterfly4(double* re, double* im);
void Butterfly5(double* re, double* im);
void Butterfly8(double* re, double* im);
void Butterfly10(double* re, double* im);

// A forward DFT of the p points of the work vector (p an odd prime up to
// maxPrimeFactor, or 1), with the root table of radix p.
void ButterflyOddPrime(int p, FftScratch& scratch);

}  // namespace quelvane
