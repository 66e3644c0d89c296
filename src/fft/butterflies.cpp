#include "fft/butterflies.h"

#include <cmath>

#include "fft/butterfly_formulas.h"

namespace quelvane {

namespace {

// Rotation constants of the fixed butterflies, as 14-digit decimals. They
// stand for angles of the true π, not of fftPi, and are used exactly as
// written: kR3Sin is not sqrt(3)/2 to full precision.
constexpr double kR3Cos = -1.5;                  // cos(2π/3) - 1
constexpr double kR3Sin = 0.86602540378444;      // sin(2π/3)
constexpr double kR5Cos = -1.25;                 // (cos(2π/5) + cos(4π/5)) / 2 - 1
constexpr double kR5CosDiff = 0.55901699437495;  // (cos(2π/5) - cos(4π/5)) / 2
constexpr double kR5Sin = -0.95105651629515;     // -sin(2π/5)
constexpr double kR5SinSum = -1.5388417685876;   // -(sin(2π/5) + sin(4π/5))
constexpr double kR5SinDiff = 0.36327126400268;  // sin(2π/5) - sin(4π/5)
// kR8, cos(π/4), stands beside the radix-8 formulas in butterfly_formulas.h.

void ApplyButterfly(int radix, FftScratch& scratch)
{
    double* re = scratch.workRe;
    double* im = scratch.workIm;
    switch (radix) {
        case 2:
            Butterfly2(re, im);
            break;
        case 3:
            Butterfly3(re, im);
            break;
        case 4:
            Butterfly4(re, im);
            break;
        case 5:
            Butterfly5(re, im);
            break;
        case 8:
            Butterfly8(re, im);
            break;
        case 10:
            Butterfly10(re, im);
            break;
        default:
            ButterflyOddPrime(radix, scratch);
            break;
    }
}

}  // namespace

void BuildRootTable(int radix, FftScratch& scratch)
{
    const double w = (scratch.fftPi + scratch.fftPi) / radix;
    const double c = std::cos(w);
    const double s = -std::sin(w);
    scratch.rootRe[0] = 1.0;
    scratch.rootIm[0] = 0.0;
    // Stored for radix 1 too, where nothing reads it.
    scratch.rootRe[1] = c;
    scratch.rootIm[1] = s;
    for (int k = 2; k < radix; ++k) {
        scratch.rootRe[k] = scratch.rootRe[k - 1] * c - scratch.rootIm[k - 1] * s;
        scratch.rootIm[k] = scratch.rootRe[k - 1] * s + scratch.rootIm[k - 1] * c;
    }
}

TwiddleStep StageTwiddleStep(int stride, int radix, double fftPi)
{
    const double stageAngle = (fftPi + fftPi) / static_cast<double>(stride * radix);
    return {std::cos(stageAngle), -std::sin(stageAngle)};
}

void TwiddlePowers(double rotRe, double rotIm, int radix, double* powRe, double* powIm)
{
    powRe[0] = 1.0;
    powIm[0] = 0.0;
    powRe[1] = rotRe;
    powIm[1] = rotIm;
    for (int t = 2; t < radix; ++t) NextTwiddlePower(powRe[t - 1], powIm[t - 1], rotRe, rotIm, powRe[t], powIm[t]);
}

void AdvanceTwiddleBase(const TwiddleStep& step, double& rotRe, double& rotIm)
{
    const double nextRe = rotRe * step.cw - rotIm * step.sw;
    const double nextIm = step.sw * rotRe + step.cw * rotIm;
    rotRe = nextRe;
    rotIm = nextIm;
}

void RunStage(int stride, int radix, int groupCount, double* yRe, double* yIm, FftScratch& scratch)
{
    BuildRootTable(radix, scratch);

    // The twiddle base of data index d is e^(-i * d * stageAngle), reached by d
    // multiplications with the step rather than by a sine and cosine per index.
    const TwiddleStep step = StageTwiddleStep(stride, radix, scratch.fftPi);
    double rotRe = 1.0;
    double rotIm = 0.0;

    const int span = stride * radix;
    for (int d = 0; d < stride; ++d) {
        if (stride > 1) {
            // The twiddle of point b is the b-th power of the base.
            TwiddlePowers(rotRe, rotIm, radix, scratch.twPowRe, scratch.twPowIm);
            AdvanceTwiddleBase(step, rotRe, rotIm);
        }

        // In the first stage and for data index 0 every twiddle is 1, and the
        // points go to the butterfly untouched rather than multiplied by 1.
        const bool twiddle = stride > 1 && d > 0;
        for (int g = 0; g < groupCount; ++g) {
            const int base = d + g * span;
            if (twiddle) {
                scratch.workRe[0] = yRe[base];
                scratch.workIm[0] = yIm[base];
                for (int b = 1; b < radix; ++b) {
                    scratch.workRe[b] = yRe[base + b * stride];
                    scratch.workIm[b] = yIm[base + b * stride];
                    TurnByTwiddle(scratch.twPowRe[b], scratch.twPowIm[b], scratch.workRe[b], scratch.workIm[b]);
                }
            } else {
                for (int b = 0; b < radix; ++b) {
                    scratch.workRe[b] = yRe[base + b * stride];
                    scratch.workIm[b] = yIm[base + b * stride];
                }
            }

            ApplyButterfly(radix, scratch);

            for (int b = 0; b < radix; ++b) {
                yRe[base + b * stride] = scratch.workRe[b];
                yIm[base + b * stride] = scratch.workIm[b];
            }
        }
    }
}

void Butterfly2(double* re, double* im)
{
    const double x0Re = re[0];
    const double x0Im = im[0];
    re[0] = x0Re + re[1];
    im[0] = x0Im + im[1];
    re[1] = x0Re - re[1];
    im[1] = x0Im - im[1];
}

void Butterfly3(double* re, double* im)
{
    const double sRe = re[1] + re[2];
    const double sIm = im[1] + im[2];
    const double x0Re = re[0] + sRe;
    const double x0Im = im[0] + sIm;
    // x0 - s/2, formed from the new X0 so that only one constant is needed.
    const double mRe = kR3Cos * sRe + x0Re;
    const double mIm = kR3Cos * sIm + x0Im;
    const double qRe = kR3Sin * (im[1] - im[2]);
    const double qIm = kR3Sin * (re[2] - re[1]);
    re[0] = x0Re;
    im[0] = x0Im;
    re[1] = mRe + qRe;
    im[1] = mIm + qIm;
    re[2] = mRe - qRe;
    im[2] = mIm - qIm;
}

void Butterfly4(double* re, double* im)
{
    Butterfly4Of(re, im);
}

void Butterfly5(double* re, double* im)
{
    const double s1Re = re[1] + re[4];
    const double s1Im = im[1] + im[4];
    const double s2Re = re[2] + re[3];
    const double s2Im = im[2] + im[3];
    const double sRe = s2Re + s1Re;
    const double sIm = s2Im + s1Im;
    const double x0Re = re[0] + sRe;
    const double x0Im = im[0] + sIm;

    // The cosine parts shared by the pairs (X1, X4) and (X2, X3).
    const double aRe = kR5Cos * sRe + x0Re;
    const double aIm = kR5Cos * sIm + x0Im;
    const double cRe = kR5CosDiff * (s1Re - s2Re);
    const double cIm = kR5CosDiff * (s1Im - s2Im);
    const double pRe = aRe + cRe;
    const double pIm = aIm + cIm;
    const double mRe = aRe - cRe;
    const double mIm = aIm - cIm;

    // The sine parts, from the differences of the mirrored points: one
    // product of the common sine and one correction per output pair.
    const double dR1 = re[1] - re[4];
    const double dR2 = re[3] - re[2];
    const double dI1 = im[1] - im[4];
    const double dI2 = im[3] - im[2];
    const double g = -(kR5Sin * (dI2 + dI1));
    const double gA = g + kR5SinSum * dI2;
    const double gB = g - kR5SinDiff * dI1;
    const double h = kR5Sin * (dR2 + dR1);
    const double hA = h - kR5SinSum * dR2;
    const double hB = h + kR5SinDiff * dR1;

    re[0] = x0Re;
    im[0] = x0Im;
    re[1] = pRe + gA;
    im[1] = pIm + hA;
    re[4] = pRe - gA;
    im[4] = pIm - hA;
    re[2] = mRe + gB;
    im[2] = mIm + hB;
    re[3] = mRe - gB;
    im[3] = mIm - hB;
}

void Butterfly8(double* re, double* im)
{
    Butterfly8Of(re, im);
}

void Butterfly10(double* re, double* im)
{
    // 10 = 2 x 5 with coprime factors: reordering the points into two 5-point
    // transforms (index 2j and index 2j + 5, both mod 10) removes every
    // twiddle factor; the outputs come back in the matching mixed order.
    static constexpr int oddInput[5] = {5, 7, 9, 1, 3};
    static constexpr int sumOutput[5] = {0, 6, 2, 8, 4};
    static constexpr int diffOutput[5] = {5, 1, 7, 3, 9};

    double aRe[5], aIm[5], bRe[5], bIm[5];
    for (int k = 0; k < 5; ++k) {
        aRe[k] = re[2 * k];
        aIm[k] = im[2 * k];
        bRe[k] = re[oddInput[k]];
        bIm[k] = im[oddInput[k]];
    }
    Butterfly5(aRe, aIm);
    Butterfly5(bRe, bIm);

    for (int k = 0; k < 5; ++k) {
        re[sumOutput[k]] = aRe[k] + bRe[k];
        im[sumOutput[k]] = aIm[k] + bIm[k];
        re[diffOutput[k]] = aRe[k] - bRe[k];
        im[diffOutput[k]] = aIm[k] - bIm[k];
    }
}

void ButterflyOddPrime(int p, FftScratch& scratch)
{
    double* re = scratch.workRe;
    double* im = scratch.workIm;
    const int half = (p + 1) / 2;

    // Sums and differences of the mirrored points x_i and x_(p-i); every input
    // is read here before any output is written.
    for (int i = 1; i < half; ++i) {
        scratch.sumRe[i] = re[i] + re[p - i];
        scratch.sumIm[i] = im[i] + im[p - i];
        scratch.diffRe[i] = re[i] - re[p - i];
        scratch.diffIm[i] = im[i] - im[p - i];
    }

    // Outputs j and p - j share each root-table product; only the sign of the
    // difference terms tells them apart. Each sum starts from x0 and adds the
    // terms for i = 1, 2, ... in turn.
    const double x0Re = re[0];
    const double x0Im = im[0];
    for (int j = 1; j < half; ++j) {
        double lowRe = x0Re;
        double lowIm = x0Im;
        double highRe = x0Re;
        double highIm = x0Im;
        int k = j;  // i * j mod p
        for (int i = 1; i < half; ++i) {
            const double t1 = scratch.sumRe[i] * scratch.rootRe[k];
            const double t2 = scratch.diffIm[i] * scratch.rootIm[k];
            const double t3 = scratch.sumIm[i] * scratch.rootRe[k];
            const double t4 = scratch.diffRe[i] * scratch.rootIm[k];
            lowRe = (t1 - t2) + lowRe;
            lowIm = (t3 + t4) + lowIm;
            highRe = (t1 + t2) + highRe;
            highIm = (t3 - t4) + highIm;
            k += j;
            if (k >= p) {
                k -= p;
            }
        }
        re[j] = lowRe;
        im[j] = lowIm;
        re[p - j] = highRe;
        im[p - j] = highIm;
    }

    double sumAllRe = x0Re;
    double sumAllIm = x0Im;
    for (int i = 1; i < half; ++i) {
        sumAllRe = sumAllRe + scratch.sumRe[i];
        sumAllIm = sumAllIm + scratch.sumIm[i];
    }
    re[0] = sumAllRe;
    im[0] = sumAllIm;
}

}  // namespace quelvane
