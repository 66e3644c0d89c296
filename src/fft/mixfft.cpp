/*
 * Gathers the input into the outputs in digit-reversed order, then runs every planned stage in
 * place there, stage 1 first.
 */
#include "fft/mixfft.h"

#include "fft/butterflies.h"
#include "fft/fft_plan.h"

namespace quelvane {

void MixedRadixFft(int n, const double* inRe, const double* inIm, double* outRe, double* outIm)
{
    if (n < 1) {
        return;
    }
    FftScratch scratch;
    scratch.fftPi = FftPi();
    const FftPlan plan = BuildPlan(n);
    PermuteInput(plan, inRe, inIm, outRe, outIm);
    // The order matters: each stage's stride is the product of the earlier radices.
    for (int s = 1; s <= plan.factorCount; ++s) {
        RunStage(plan.stride[s], plan.radix[s], plan.groupCount[s], outRe, outIm, scratch);
    }
}

}  // namespace quelvane
