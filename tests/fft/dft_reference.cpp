/*
 * Test helpers for the FFT: a direct long-double DFT, a relative error measure, seeded random
 * inputs, a wrapper around MixedRadixFft and a length check. The DFT takes pi as an argument, so a
 * test can compare either with the true transform or with one built on the FFT's own rounded pi.
 */
#include "dft_reference.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "fft/mixfft.h"

namespace quelvane::testing {

ComplexVector ReferenceDft(const ComplexVector& in, long double pi)
{
    const int n = static_cast<int>(in.re.size());
    // The n roots once; the product j*k is reduced mod n as it grows.
    std::vector<long double> rootRe(n), rootIm(n);
    for (int m = 0; m < n; ++m) {
        const long double angle = 2.0L * pi * m / n;
        rootRe[m] = std::cos(angle);
        rootIm[m] = -std::sin(angle);
    }
    ComplexVector out{std::vector<double>(n), std::vector<double>(n)};
    for (int k = 0; k < n; ++k) {
        long double accRe = 0.0L;
        long double accIm = 0.0L;
        int m = 0;
        for (int j = 0; j < n; ++j) {
            const long double re = in.re[j];
            const long double im = in.im[j];
            accRe += re * rootRe[m] - im * rootIm[m];
            accIm += re * rootIm[m] + im * rootRe[m];
            // m holds j*k mod n without forming j*k; for n = 6 and k = 4 it runs 0, 4, 2, 0, 4, 2.
            m += k;
            if (m >= n) {
                m -= n;
            }
        }
        out.re[k] = static_cast<double>(accRe);
        out.im[k] = static_cast<double>(accIm);
    }
    return out;
}

double RelativeError(const ComplexVector& actual, const ComplexVector& expected)
{
    double maxError = 0.0;
    double maxMagnitude = 0.0;
    for (std::size_t k = 0; k < expected.re.size(); ++k) {
        maxError = std::max(maxError, std::hypot(actual.re[k] - expected.re[k], actual.im[k] - expected.im[k]));
        maxMagnitude = std::max(maxMagnitude, std::hypot(expected.re[k], expected.im[k]));
    }
    // When expected is all zero, the absolute distance is returned instead.
    return maxMagnitude > 0.0 ? maxError / maxMagnitude : maxError;
}

ComplexVector RandomVector(int n, unsigned seed)
{
    std::mt19937 generator(seed);
    // Built from the raw 32-bit draws, so the values do not depend on the
    // standard library's distribution algorithms.
    auto draw = [&generator] { return static_cast<double>(generator()) / 2147483648.0 - 1.0; };
    ComplexVector v{std::vector<double>(n), std::vector<double>(n)};
    for (int i = 0; i < n; ++i) {
        v.re[i] = draw();
        v.im[i] = draw();
    }
    return v;
}

ComplexVector Transform(const ComplexVector& in)
{
    const int n = static_cast<int>(in.re.size());
    ComplexVector out{std::vector<double>(n), std::vector<double>(n)};
    MixedRadixFft(n, in.re.data(), in.im.data(), out.re.data(), out.im.data());
    return out;
}

bool IsAdmissibleLength(int n)
{
    // Each p divides out its prime power; a composite p finds no factors left. For n = 12,
    // dividing by 2 twice and then by 3 leaves 1.
    for (int p = 2; p <= maxPrimeFactor; ++p) {
        while (n % p == 0) {
            n /= p;
        }
    }
    return n == 1;
}

}  // namespace quelvane::testing
