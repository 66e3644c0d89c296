// A plain O(n^2) DFT in long double, the yardstick for the fast transform.
#pragma once

#include <vector>

namespace quelvane::testing {

struct ComplexVector {
    std::vector<double> re;
    std::vector<double> im;
};

// out[k] = sum over j of in[j] * e^(-2*pi*i*j*k/n), summed in long double with
// the given value of pi, then rounded to double.
ComplexVector ReferenceDft(const ComplexVector& in, long double pi);

// The largest complex distance between the two vectors divided by the
// largest magnitude in expected (or the plain distance if expected is zero).
double RelativeError(const ComplexVector& actual, const ComplexVector& expected);

// n points with both parts drawn uniformly from [-1, 1), the same for a seed.
ComplexVector RandomVector(int n, unsigned seed);

// The transform of in under MixedRadixFft.
ComplexVector Transform(const ComplexVector& in);

// True when no prime factor of n exceeds maxPrimeFactor.
bool IsAdmissibleLength(int n);

}  // namespace quelvane::testing
