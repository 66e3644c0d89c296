// The radix-4 and radix-8 butterflies as formulas over any value type that
// adds, subtracts, negates and multiplies by a double like a double does: a
// lone double for the general transform, a pair of doubles side by side for
// the spectrum transform. Both thus run the very same arithmetic in the same
// order, and every lane of a pair is rounded as a lone double would be.
#pragma once

namespace quelvane {

// cos(π/4) as the 14-digit decimal, not to full precision.
inline constexpr double kR8 = 0.70710678118655;

// Turns the point (re, im) by its twiddle factor (twRe, twIm): a complex
// product, both new parts made from the old values.
template <class T>
[[gnu::always_inline]] inline void TurnByTwiddle(const T& twRe, const T& twIm, T& re, T& im)
{
    const T u = re;
    const T v = im;
    re = twRe * u - v * twIm;
    im = twRe * v + twIm * u;
}

// The twiddle of the next point of a butterfly from the one before and the
// base (rotRe, rotIm) of its data index: a complex product, both new parts
// made from the old values.
template <class T>
[[gnu::always_inline]] inline void NextTwiddlePower(const T& prevRe, const T& prevIm, const T& rotRe, const T& rotIm,
                                                    T& re, T& im)
{
    re = prevRe * rotRe - prevIm * rotIm;
    im = prevRe * rotIm + prevIm * rotRe;
}

// A forward DFT of the 4 points in place.
template <class T>
[[gnu::always_inline]] inline void Butterfly4Of(T* re, T* im)
{
    const T pRe = re[0] + re[2];
    const T pIm = im[0] + im[2];
    const T uRe = re[1] + re[3];
    const T uIm = im[1] + im[3];
    const T eRe = re[0] - re[2];
    const T eIm = im[0] - im[2];
    // (x1 - x3) turned by -i.
    const T fRe = im[1] - im[3];
    const T fIm = re[3] - re[1];
    re[0] = pRe + uRe;
    im[0] = pIm + uIm;
    re[2] = pRe - uRe;
    im[2] = pIm - uIm;
    re[1] = eRe + fRe;
    im[1] = eIm + fIm;
    re[3] = eRe - fRe;
    im[3] = eIm - fIm;
}

// A forward DFT of the 8 points in place: two 4-point transforms of the even
// and the odd points, the odd half turned by e^(-i*pi*k/4).
template <class T>
[[gnu::always_inline]] inline void Butterfly8Of(T* re, T* im)
{
    T aRe[4], aIm[4], bRe[4], bIm[4];
#pragma GCC unroll 8
    for (int k = 0; k < 4; ++k) {
        aRe[k] = re[2 * k];
        aIm[k] = im[2 * k];
        bRe[k] = re[2 * k + 1];
        bIm[k] = im[2 * k + 1];
    }
    Butterfly4Of(aRe, aIm);
    Butterfly4Of(bRe, bIm);

    // k = 2 is an exact quarter turn; each new value from the values before.
    const T b1Re = kR8 * (bRe[1] + bIm[1]);
    const T b1Im = kR8 * (bIm[1] - bRe[1]);
    const T b2Re = bIm[2];
    const T b2Im = -bRe[2];
    const T b3Re = kR8 * (bIm[3] - bRe[3]);
    const T b3Im = -(kR8 * (bRe[3] + bIm[3]));
    bRe[1] = b1Re;
    bIm[1] = b1Im;
    bRe[2] = b2Re;
    bIm[2] = b2Im;
    bRe[3] = b3Re;
    bIm[3] = b3Im;

#pragma GCC unroll 8
    for (int k = 0; k < 4; ++k) {
        re[k] = aRe[k] + bRe[k];
        im[k] = aIm[k] + bIm[k];
        re[k + 4] = aRe[k] - bRe[k];
        im[k + 4] = aIm[k] - bIm[k];
    }
}

}  // namespace quelvane
