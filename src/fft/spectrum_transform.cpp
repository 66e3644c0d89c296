#include "fft/spectrum_transform.h"

#include <cstring>
#include <type_traits>

#include "fft/butterflies.h"
#include "fft/butterfly_formulas.h"
#include "fft/mixfft.h"
#include "platform/processor.h"

namespace quelvane {

namespace {

// Doubles side by side, added and multiplied lane by lane in one
// instruction: two with SSE2, which every x86-64 has, four with AVX2. Each
// lane is rounded exactly as a lone double would be (no fused multiply-add:
// the build forbids contracting), so the lanes run the butterflies of two or
// four data indices at once without changing a bit of any of them.
using Pair = double __attribute__((vector_size(16)));
using Quad = double __attribute__((vector_size(32)));

// Lane vectors pass by reference only: by value they would change the
// calling convention between code with and without AVX.
template <class V>
[[gnu::always_inline]] inline void Load(V& to, const double* from)
{
    std::memcpy(&to, from, sizeof to);
}

template <class V>
[[gnu::always_inline]] inline void Store(double* to, const V& value)
{
    std::memcpy(to, &value, sizeof value);
}

// The loops over the points of a butterfly are unrolled (#pragma GCC unroll)
// and every helper is inlined, so that the points stay in registers.
template <int radix, class T>
[[gnu::always_inline]] inline void Butterfly(T* re, T* im)
{
    if constexpr (radix == 4) {
        Butterfly4Of(re, im);
    } else {
        Butterfly8Of(re, im);
    }
}

// The 32-bit integers that load as many samples as a lane vector holds.
using IntPair = int32_t __attribute__((vector_size(8)));
using IntQuad = int32_t __attribute__((vector_size(16)));
template <class V>
using IntLanes = std::conditional_t<sizeof(V) == sizeof(Pair), IntPair, IntQuad>;

// Writes the lanes of rows[0 ... lanes - 1] as columns: lane j of rows[r]
// goes to lane r of columns[j].
template <class V>
[[gnu::always_inline]] inline void Transpose(const V* rows, V* columns)
{
    if constexpr (sizeof(V) == 2 * sizeof(double)) {
        columns[0] = __builtin_shufflevector(rows[0], rows[1], 0, 2);
        columns[1] = __builtin_shufflevector(rows[0], rows[1], 1, 3);
    } else {
        const V low01 = __builtin_shufflevector(rows[0], rows[1], 0, 4, 2, 6);
        const V high01 = __builtin_shufflevector(rows[0], rows[1], 1, 5, 3, 7);
        const V low23 = __builtin_shufflevector(rows[2], rows[3], 0, 4, 2, 6);
        const V high23 = __builtin_shufflevector(rows[2], rows[3], 1, 5, 3, 7);
        columns[0] = __builtin_shufflevector(low01, low23, 0, 1, 4, 5);
        columns[1] = __builtin_shufflevector(high01, high23, 0, 1, 4, 5);
        columns[2] = __builtin_shufflevector(low01, low23, 2, 3, 6, 7);
        columns[3] = __builtin_shufflevector(high01, high23, 2, 3, 6, 7);
    }
}

// Stage 1 has stride 1 and no twiddles. Its points come straight from the
// input in digit-reversed order, with imaginary parts that are zero constants
// here, so the compiler folds the sums of two zeros away; it keeps x + 0,
// which turns -0 into +0, as it must.
//
// The lanes take butterflies whose inputs lie side by side: those whose
// output indices differ only in the last stage's digit, which is the least
// significant digit of the input index. Such butterflies lie `step` groups
// apart. Each butterfly's outputs are then written next to each other, as
// the next stage expects, which turns lanes into rows.
template <int radix, class V>
[[gnu::always_inline]] inline void RunFirstStage(const SpectrumTransform& transform, const int32_t* in, double* re,
                                                 double* im)
{
    constexpr int lanes = sizeof(V) / sizeof(double);
    const FftPlan& plan = transform.plan;
    const int groupCount = plan.groupCount[1];
    const int step = groupCount / plan.radix[plan.factorCount];
    for (int high = 0; high < groupCount; high += lanes * step) {
        for (int g = high; g < high + step; ++g) {
            const int32_t* points = in + transform.firstStageInput[g];
            V xRe[radix];
            V xIm[radix];
#pragma GCC unroll 8
            for (int b = 0; b < radix; ++b) {
                IntLanes<V> samples;
                std::memcpy(&samples, points + b * groupCount, sizeof samples);
                xRe[b] = __builtin_convertvector(samples, V);
                xIm[b] = V{};
            }
            Butterfly<radix>(xRe, xIm);
#pragma GCC unroll 8
            for (int b = 0; b < radix; b += lanes) {
                V outRe[lanes];
                V outIm[lanes];
                Transpose(xRe + b, outRe);
                Transpose(xIm + b, outIm);
#pragma GCC unroll 8
                for (int j = 0; j < lanes; ++j) {
                    Store(re + (g + j * step) * radix + b, outRe[j]);
                    Store(im + (g + j * step) * radix + b, outIm[j]);
                }
            }
        }
    }
}

// The points of the butterflies at data indices d, d + 1, ... (the lanes) of
// one group, each point but the first turned by its twiddle.
// MixedRadixFft leaves the points of data index 0 as they are instead of
// multiplying them by 1, which could turn the sign of a zero, so for d = 0
// lane 0 takes its points back untouched.
template <int radix, class V>
[[gnu::always_inline]] inline void GatherTwiddled(const double* re, const double* im, int base, int stride,
                                                  const V* twRe, const V* twIm, bool firstIndex, V* xRe, V* xIm)
{
    Load(xRe[0], re + base);
    Load(xIm[0], im + base);
#pragma GCC unroll 8
    for (int b = 1; b < radix; ++b) {
        Load(xRe[b], re + base + b * stride);
        Load(xIm[b], im + base + b * stride);
        const double u = xRe[b][0];
        const double v = xIm[b][0];
        TurnByTwiddle(twRe[b], twIm[b], xRe[b], xIm[b]);
        if (firstIndex) {
            xRe[b][0] = u;
            xIm[b][0] = v;
        }
    }
}

// The twiddles of the lanes' data indices from d on, for the points
// 1 ... radix - 1: point 1's from the table, each further one from the one
// before by NextTwiddlePower, as TwiddlePowers makes them for
// MixedRadixFft. Working them out here rather than keeping
// them all leaves a table of one twiddle per data index: the frame passes
// through less memory, and libmad finds more of its own still cached.
template <int radix, class V>
[[gnu::always_inline]] inline void LoadTwiddles(const SpectrumTransform& transform, int s, int d, V* twRe, V* twIm)
{
    Load(twRe[1], transform.twiddleRe.data() + transform.twiddleStart[s] + d);
    Load(twIm[1], transform.twiddleIm.data() + transform.twiddleStart[s] + d);
#pragma GCC unroll 8
    for (int b = 2; b < radix; ++b) NextTwiddlePower(twRe[b - 1], twIm[b - 1], twRe[1], twIm[1], twRe[b], twIm[b]);
}

// A stage between the first and the last, in place, as many data indices at
// a time as there are lanes (every stride from stage 2 on is a multiple of 4).
template <int radix, class V>
[[gnu::always_inline]] inline void RunMiddleStage(const SpectrumTransform& transform, int s, double* re, double* im)
{
    constexpr int lanes = sizeof(V) / sizeof(double);
    const int stride = transform.plan.stride[s];
    const int groupCount = transform.plan.groupCount[s];
    const int span = stride * radix;
    for (int d = 0; d < stride; d += lanes) {
        V twRe[radix];
        V twIm[radix];
        LoadTwiddles<radix>(transform, s, d, twRe, twIm);
        for (int g = 0; g < groupCount; ++g) {
            const int base = d + g * span;
            V xRe[radix];
            V xIm[radix];
            GatherTwiddled<radix>(re, im, base, stride, twRe, twIm, d == 0, xRe, xIm);
            Butterfly<radix>(xRe, xIm);
#pragma GCC unroll 8
            for (int b = 0; b < radix; ++b) {
                Store(re + base + b * stride, xRe[b]);
                Store(im + base + b * stride, xIm[b]);
            }
        }
    }
}

// The last stage has one group: output b of the butterfly at data index d is
// bin d + b * stride, below n/2 exactly for b < radix/2. Only the imaginary
// parts of those are stored; the compiler drops what only the others need.
template <int radix, class V>
[[gnu::always_inline]] inline void RunLastStage(const SpectrumTransform& transform, int s, const double* re,
                                                const double* im, double* outIm)
{
    constexpr int lanes = sizeof(V) / sizeof(double);
    const int stride = transform.plan.stride[s];
    for (int d = 0; d < stride; d += lanes) {
        V twRe[radix];
        V twIm[radix];
        LoadTwiddles<radix>(transform, s, d, twRe, twIm);
        V xRe[radix];
        V xIm[radix];
        GatherTwiddled<radix>(re, im, d, stride, twRe, twIm, d == 0, xRe, xIm);
        Butterfly<radix>(xRe, xIm);
#pragma GCC unroll 8
        for (int b = 0; b < radix / 2; ++b) Store(outIm + d + b * stride, xIm[b]);
    }
}

// Every stage, with the lanes of V from stage 2 on.
template <class V>
[[gnu::always_inline]] inline void RunStages(SpectrumTransform& transform, const int32_t* in, double* outIm)
{
    const FftPlan& plan = transform.plan;
    double* re = transform.workRe.data();
    double* im = transform.workIm.data();

    if (plan.radix[1] == 4) {
        RunFirstStage<4, V>(transform, in, re, im);
    } else {
        RunFirstStage<8, V>(transform, in, re, im);
    }
    const int last = plan.factorCount;
    for (int s = 2; s < last; ++s) {
        if (plan.radix[s] == 4) {
            RunMiddleStage<4, V>(transform, s, re, im);
        } else {
            RunMiddleStage<8, V>(transform, s, re, im);
        }
    }
    if (plan.radix[last] == 4) {
        RunLastStage<4, V>(transform, last, re, im, outIm);
    } else {
        RunLastStage<8, V>(transform, last, re, im, outIm);
    }
}

void RunStagesInPairs(SpectrumTransform& transform, const int32_t* in, double* outIm)
{
    RunStages<Pair>(transform, in, outIm);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same code compiled for AVX2, four lanes at a time.
[[gnu::target("avx2")]] void RunStagesInQuads(SpectrumTransform& transform, const int32_t* in, double* outIm)
{
    RunStages<Quad>(transform, in, outIm);
}
#endif

}  // namespace

int WidestLanes()
{
    return HasAvx2() ? 4 : 2;
}

bool IsSpectrumTransformLength(int n)
{
    return n >= 16 && (n & (n - 1)) == 0;
}

SpectrumTransform MakeSpectrumTransform(int n)
{
    SpectrumTransform transform;
    transform.length = n;
    transform.plan = BuildPlan(n);
    const FftPlan& plan = transform.plan;

    const int firstRadix = plan.radix[1];
    transform.firstStageInput.resize(n / firstRadix);
    VisitDigitReversedOrder(plan, [&](int i, int k) {
        if (i % firstRadix == 0) transform.firstStageInput[i / firstRadix] = k;
    });

    // The twiddle of point 1 at every data index of every later stage, by
    // the very recurrence that RunStage follows on each call of
    // MixedRadixFft; the other points' are its powers.
    const double fftPi = FftPi();
    for (int s = 2; s <= plan.factorCount; ++s) {
        const int stride = plan.stride[s];
        const int start = static_cast<int>(transform.twiddleRe.size());
        transform.twiddleStart[s] = start;
        transform.twiddleRe.resize(start + stride);
        transform.twiddleIm.resize(start + stride);

        const TwiddleStep step = StageTwiddleStep(stride, plan.radix[s], fftPi);
        double rotRe = 1.0;
        double rotIm = 0.0;
        for (int d = 0; d < stride; ++d) {
            transform.twiddleRe[start + d] = rotRe;
            transform.twiddleIm[start + d] = rotIm;
            AdvanceTwiddleBase(step, rotRe, rotIm);
        }
    }

    transform.workRe.resize(n);
    transform.workIm.resize(n);
    transform.lanes = WidestLanes();
    return transform;
}

void RunSpectrumTransform(SpectrumTransform& transform, const int32_t* in, double* outIm)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (transform.lanes == 4) {
        RunStagesInQuads(transform, in, outIm);
        return;
    }
#endif
    RunStagesInPairs(transform, in, outIm);
}

}  // namespace quelvane
