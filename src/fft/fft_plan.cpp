#include "fft/fft_plan.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "fft/mixfft.h"

namespace quelvane {

double FftPi()
{
    return 4.0 * static_cast<double>(static_cast<float>(std::atan(1.0)));
}

FftPlan FactorLength(int n)
{
    // The factors in the order they are found; the stages run them backwards.
    int found[factorTableSize];
    int count = 0;
    int rest = n;

    if (n == 1) {
        found[count++] = 1;
    }

    // The radices with dedicated butterflies, the largest first.
    static constexpr int preferred[] = {10, 8, 5, 4, 3, 2};
    for (int radix : preferred) {
        if (rest <= 1) {
            break;
        }
        while (rest % radix == 0) {
            found[count++] = radix;
            rest /= radix;
        }
    }

    // A lone 2 beside an 8 is cheaper as two radix-4 stages. Only the last 8
    // changes; without any 8 the 2 stays.
    if (count > 0 && found[count - 1] == 2) {
        for (int i = count - 2; i >= 0; --i) {
            if (found[i] == 8) {
                found[i] = 4;
                found[count - 1] = 4;
                break;
            }
        }
    }

    // What is left has no prime factor below 7. The trial bound is the square
    // root rounded to single precision, recomputed as the remainder shrinks.
    if (rest > 1) {
        int j = 2;
        float bound = static_cast<float>(std::sqrt(static_cast<double>(rest)));
        while (static_cast<float>(j) < bound + 1.0f) {
            while (rest % j == 0) {
                found[count++] = j;
                rest /= j;
            }
            ++j;
            bound = static_cast<float>(std::sqrt(static_cast<double>(rest)));
        }
        if (rest > 1) {
            found[count++] = rest;
        }
    }

    // The factor found last runs first: with a prime factor of 7 or more,
    // stage 1 is always the largest prime.
    FftPlan plan;
    plan.factorCount = count;
    for (int s = 1; s <= count; ++s) {
        plan.radix[s] = found[count - s];
    }
    return plan;
}

FftPlan BuildPlan(int n)
{
    FftPlan plan = FactorLength(n);
    if (plan.radix[1] > maxPrimeFactor) {
        std::printf("\nPrime factor of FFT length too large : %6d", plan.radix[1]);
        std::printf("\nPlease modify the value of maxPrimeFactor in mixfft");
        std::exit(1);
    }
    plan.stride[1] = 1;
    plan.groupCount[0] = n;
    plan.groupCount[1] = n / plan.radix[1];
    for (int s = 2; s <= plan.factorCount; ++s) {
        plan.stride[s] = plan.stride[s - 1] * plan.radix[s - 1];
        plan.groupCount[s] = plan.groupCount[s - 1] / plan.radix[s];
    }
    return plan;
}

void PermuteInput(const FftPlan& plan, const double* inRe, const double* inIm, double* outRe, double* outIm)
{
    VisitDigitReversedOrder(plan, [&](int i, int k) {
        outRe[i] = inRe[k];
        outIm[i] = inIm[k];
    });
}

}  // namespace quelvane
