#include "frames/frame_spectrum.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__) || defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/processor.h"

namespace quelvane {

void ComputeFrameSpectrum(std::span<const int32_t> firstChannel, SpectrumWorkspace& work, FrameSpectrum& spectrum)
{
    // Frames of 1,152 samples drop their last 128 and frames of 576 their
    // last 64: the transform reads the samples where they are. Layer I frames
    // of 384 are padded with zeros to 512.
    const int n = firstChannel.size() >= 1024 ? 1024 : 512;
    const int32_t* samples = firstChannel.data();
    if (firstChannel.size() < static_cast<size_t>(n)) {
        std::copy(firstChannel.begin(), firstChannel.end(), work.padded.begin());
        std::fill(work.padded.begin() + firstChannel.size(), work.padded.end(), 0);
        samples = work.padded.data();
    }

    SpectrumTransform& transform = n == 1024 ? work.transform1024 : work.transform512;
    if (transform.length != n) transform = MakeSpectrumTransform(n);
    // The imaginary parts land where their levels go and become the levels
    // in place: one array less for the frame to pass through the cache.
    RunSpectrumTransform(transform, samples, spectrum.levels.data());
    LevelsFromImaginary(n, spectrum.levels.data(), spectrum);
}

namespace {

// A bin's level comes from the imaginary part alone: only a negative sine
// component of the frame at that frequency shows. A part that is not above
// 0 becomes +0 before the square root, and its level is then +0 as it must
// be. The part is chosen by masking its bits rather than by a branch (which
// the compiler would make of a plain choice): the sign of the parts changes
// from bin to bin in a way no branch predictor follows.
double LevelOf(double imaginary)
{
    const uint64_t keep = 0 - static_cast<uint64_t>(imaginary > 0.0);
    const double positive = std::bit_cast<double>(std::bit_cast<uint64_t>(imaginary) & keep);
    return 0.5 * std::sqrt(positive) * 0x1p-16;
}

// The same, two or four bins at once: a square root in vector lanes is
// rounded exactly as a lone one, and so are the two products. Returns the
// count of bins done; the caller does the rest one by one.
#if defined(__SSE2__) || defined(__x86_64__)
int LevelsInPairs(int count, const double* imaginary, double* levels)
{
    const __m128d zero = _mm_setzero_pd();
    const __m128d half = _mm_set1_pd(0.5);
    const __m128d scale = _mm_set1_pd(0x1p-16);
    int k = 0;
    for (; k + 2 <= count; k += 2) {
        const __m128d v = _mm_loadu_pd(imaginary + k);
        const __m128d positive = _mm_and_pd(v, _mm_cmpgt_pd(v, zero));
        _mm_storeu_pd(levels + k, _mm_mul_pd(_mm_mul_pd(half, _mm_sqrt_pd(positive)), scale));
    }
    return k;
}
#endif

#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("avx2")]] int LevelsInQuads(int count, const double* imaginary, double* levels)
{
    const __m256d zero = _mm256_setzero_pd();
    const __m256d half = _mm256_set1_pd(0.5);
    const __m256d scale = _mm256_set1_pd(0x1p-16);
    int k = 0;
    for (; k + 4 <= count; k += 4) {
        const __m256d v = _mm256_loadu_pd(imaginary + k);
        const __m256d positive = _mm256_and_pd(v, _mm256_cmp_pd(v, zero, _CMP_GT_OQ));
        _mm256_storeu_pd(levels + k, _mm256_mul_pd(_mm256_mul_pd(half, _mm256_sqrt_pd(positive)), scale));
    }
    return k;
}
#endif

int LevelsInLanes(int count, const double* imaginary, double* levels)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (HasAvx2()) return LevelsInQuads(count, imaginary, levels);
#endif
#if defined(__SSE2__) || defined(__x86_64__)
    return LevelsInPairs(count, imaginary, levels);
#else
    static_cast<void>(imaginary);
    static_cast<void>(levels);
    return 0;
#endif
}

}  // namespace

void LevelsFromImaginary(int fftLength, const double* imaginary, FrameSpectrum& spectrum)
{
    const int half = fftLength / 2;
    double* levels = spectrum.levels.data();
    for (int k = LevelsInLanes(half, imaginary, levels); k < half; ++k) levels[k] = LevelOf(imaginary[k]);
    // The sum runs from bin 0 up, one addition after the other.
    double sum = 0.0;
    for (int k = 0; k < half; ++k) sum += levels[k];
    spectrum.fftLength = fftLength;
    // The divisor is 512 for both lengths, so a 512-point frame's mean level
    // is half the average of its 256 levels.
    spectrum.meanLevel = sum * 0x1p-9;
}

}  // namespace quelvane
