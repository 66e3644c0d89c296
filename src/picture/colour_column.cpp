#include "picture/colour_column.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/processor.h"

namespace quelvane {

namespace {

// Four doubles, floats or integers side by side, added, multiplied, divided
// and converted lane by lane. Each lane is rounded exactly as a lone value
// would be (the build forbids fused multiply-adds), so four bins, or the
// three channels of one entry, go through the arithmetic at once without
// changing a bit. Vectors pass by reference only, so that the code compiled
// with and without AVX2 keeps one calling convention.
using Double4 = double __attribute__((vector_size(32)));
using Float4 = float __attribute__((vector_size(16)));
using Int4 = int32_t __attribute__((vector_size(16)));
using Mask4 = int64_t __attribute__((vector_size(32)));
using Bytes16 = uint8_t __attribute__((vector_size(16)));

// The five colour bands, from the floor up.
enum Band { floorBand, nearMean, aboveMean, strong, peak, bandCount };

// What a band makes of a level x: first q = (x - subtract) / divide, then
// each channel as q x times + plus, rounded to float. With the values below
// these are the band formulas themselves, operation for operation:
//   peak        green ((x - 10m) / 10m) x 55 + 200
//   strong      green ((x - 4m) / (10m - 4m)) x 55 + 55
//   above mean  red 55 x f + 200 and green 55 x f, f = (x - m) / (4m - m)
//   near mean   blue (x - m/2) x 250 + 100, the division by 1 being exact
// and every constant channel comes out as q x 0 + the constant, which is the
// constant itself as long as q is finite: levels are finite and never
// negative, the floor takes q = x / 1, and of the other bands only the peak
// can divide by zero (a spectrum whose levels contradict its mean of 0), so
// the peak's red and blue use q = 0 instead. A green of q x 0 + 0, or
// q x 55 + 0 with q > 0, is exact too. The divisions stay divisions: a
// product with a reciprocal would move low bits. The values are chosen by
// the band's number lane by lane, without a branch: which band a bin falls
// into changes from bin to bin in a way no branch predictor follows.
struct BandTable {
    double subtract[bandCount];
    double divide[bandCount];
    double redTimes[bandCount];
    double redPlus[bandCount];
    double greenTimes[bandCount];
    double greenPlus[bandCount];
    double blueTimes[bandCount];
    double bluePlus[bandCount];
    // The reference levels: a level above limit[b] is in band b + 1 or higher.
    double limit[bandCount - 1];
};

BandTable MakeBandTable(double meanLevel)
{
    const double halfMeanLevel = meanLevel * 0.5;
    const double fourMeanLevel = meanLevel * 4;
    const double tenMeanLevel = 10 * meanLevel;
    return {
        .subtract = {0, halfMeanLevel, meanLevel, fourMeanLevel, tenMeanLevel},
        .divide = {1, 1, fourMeanLevel - meanLevel, tenMeanLevel - fourMeanLevel, tenMeanLevel},
        .redTimes = {0, 0, 55, 0, 0},
        .redPlus = {30, 30, 200, 255, 255},
        .greenTimes = {0, 0, 55, 55, 55},
        .greenPlus = {0, 0, 0, 55, 200},
        .blueTimes = {0, 250, 0, 0, 0},
        .bluePlus = {100, 100, 0, 0, 0},
        .limit = {halfMeanLevel, meanLevel, fourMeanLevel, tenMeanLevel},
    };
}

// The table with every value standing in all four lanes.
struct BandVectors {
    Double4 subtract[bandCount];
    Double4 divide[bandCount];
    Double4 redTimes[bandCount];
    Double4 redPlus[bandCount];
    Double4 greenTimes[bandCount];
    Double4 greenPlus[bandCount];
    Double4 blueTimes[bandCount];
    Double4 bluePlus[bandCount];
    Double4 limit[bandCount - 1];
};

template <size_t count>
[[gnu::always_inline]] inline void AllLanes(const double (&values)[count], Double4 (&lanes)[count])
{
#pragma GCC unroll 8
    for (size_t i = 0; i < count; ++i) lanes[i] = Double4{values[i], values[i], values[i], values[i]};
}

[[gnu::always_inline]] inline void AllLanes(const BandTable& t, BandVectors& v)
{
    AllLanes(t.subtract, v.subtract);
    AllLanes(t.divide, v.divide);
    AllLanes(t.redTimes, v.redTimes);
    AllLanes(t.redPlus, v.redPlus);
    AllLanes(t.greenTimes, v.greenTimes);
    AllLanes(t.greenPlus, v.greenPlus);
    AllLanes(t.blueTimes, v.blueTimes);
    AllLanes(t.bluePlus, v.bluePlus);
    AllLanes(t.limit, v.limit);
}

// Which lanes are in band 1, 2, 3 and 4. Each test is strict, so a level
// equal to a reference level falls into the band below it; the band's number
// is the count of reference levels the level exceeds.
struct BandLanes {
    Mask4 is[bandCount];
};

[[gnu::always_inline]] inline void FindBands(const Double4& x, const BandVectors& t, BandLanes& lanes)
{
    // A comparison gives -1 in the lanes where it holds, 0 elsewhere.
    const Mask4 minusBand = (x > t.limit[0]) + (x > t.limit[1]) + (x > t.limit[2]) + (x > t.limit[3]);
#pragma GCC unroll 8
    for (int b = 1; b < bandCount; ++b) lanes.is[b] = minusBand == -b;
}

// values[b] in the lanes of band b.
[[gnu::always_inline]] inline void Choose(const BandLanes& lanes, const Double4 (&values)[bandCount], Double4& chosen)
{
    chosen = values[0];
#pragma GCC unroll 8
    for (int b = 1; b < bandCount; ++b) chosen = lanes.is[b] ? values[b] : chosen;
}

// The band colours of four bins, as floats: every band colour is rounded to
// float where it is kept, and the bytes depend on it.
[[gnu::always_inline]] inline void BandColours(const Double4& x, const BandVectors& t, Float4& red, Float4& green,
                                               Float4& blue)
{
    BandLanes lanes;
    FindBands(x, t, lanes);
    Double4 subtract, divide, times, plus;
    Choose(lanes, t.subtract, subtract);
    Choose(lanes, t.divide, divide);
    const Double4 q = (x - subtract) / divide;
    const Double4 constantQ = lanes.is[peak] ? Double4{} : q;

    Choose(lanes, t.redTimes, times);
    Choose(lanes, t.redPlus, plus);
    red = __builtin_convertvector(constantQ * times + plus, Float4);
    Choose(lanes, t.greenTimes, times);
    Choose(lanes, t.greenPlus, plus);
    green = __builtin_convertvector(q * times + plus, Float4);
    Choose(lanes, t.blueTimes, times);
    Choose(lanes, t.bluePlus, plus);
    blue = __builtin_convertvector(constantQ * times + plus, Float4);
}

// The band colours of bins k ... k + 3 as four entries of red, green, blue
// and a spare 0.
[[gnu::always_inline]] inline void StoreEntries(const Float4& red, const Float4& green, const Float4& blue,
                                                Float4* entries)
{
    const Float4 zero{};
    const Float4 redGreenLow = __builtin_shufflevector(red, green, 0, 4, 1, 5);
    const Float4 blueLow = __builtin_shufflevector(blue, zero, 0, 4, 1, 5);
    const Float4 redGreenHigh = __builtin_shufflevector(red, green, 2, 6, 3, 7);
    const Float4 blueHigh = __builtin_shufflevector(blue, zero, 2, 6, 3, 7);
    entries[0] = __builtin_shufflevector(redGreenLow, blueLow, 0, 1, 4, 5);
    entries[1] = __builtin_shufflevector(redGreenLow, blueLow, 2, 3, 6, 7);
    entries[2] = __builtin_shufflevector(redGreenHigh, blueHigh, 0, 1, 4, 5);
    entries[3] = __builtin_shufflevector(redGreenHigh, blueHigh, 2, 3, 6, 7);
}

// Four floats widened to doubles, exactly. GCC 12 splits the generic
// conversion into halves that pass through memory; with AVX2 at hand one
// instruction does it (Clang finds that instruction by itself).
template <bool avx2>
[[gnu::always_inline]] inline void Widen(const Float4& narrow, Double4& wide)
{
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
    if constexpr (avx2) {
        asm("vcvtps2pd %1, %0" : "=x"(wide) : "x"(narrow));
        return;
    }
#endif
    wide = __builtin_convertvector(narrow, Double4);
}

// One entry smoothed along the column, its three channels at once: a quarter
// of the entry below (already smoothed), half the entry itself and a quarter
// of the entry above (still its band colour), that is
// (((0.5 x below) + here) + (0.5 x above)) x 0.5 in double, rounded to float.
// Every factor there is a power of two, and scaling a double by a power of
// two commutes with rounding it (the values are floats, far from both ends of
// the double range), so ((below + 2 x here) + above) x 0.25 has the very same
// bits. It keeps one multiplication fewer on the path from each entry to the
// next, the path that bounds the speed of the whole column. `below` holds the
// float entry below, widened; it moves up to the new entry.
template <bool avx2>
[[gnu::always_inline]] inline void SmoothStep(Double4& below, const Float4& here, const Float4& above, Float4& smoothed)
{
    Double4 h, a;
    Widen<avx2>(here, h);
    Widen<avx2>(above, a);
    smoothed = __builtin_convertvector(((below + 2 * h) + a) * 0.25, Float4);
    Widen<avx2>(smoothed, below);
}

// One entry packed as 0x00RRGGBB: each channel truncated toward zero, not
// rounded, and only its low 8 bits kept, so 261.8 gives 5. Channel values
// are never negative, and those of a real frame stay far inside the int32
// range; only a spectrum whose levels contradict its mean (a level above a
// mean of 0) can give an infinite value, which becomes 0 rather than an
// undefined conversion. Truncating a float or the same value as a double
// gives the same integer.
[[gnu::always_inline]] inline uint32_t PackEntry(const Float4& entry)
{
    const Float4 inRange = entry < 2147483648.0f ? entry : Float4{};
    const Int4 whole = __builtin_convertvector(inRange, Int4);
    if constexpr (std::endian::native == std::endian::little) {
        // The low byte of each channel, blue first in memory: bytes 8, 4
        // and 0 of the lanes, and byte 12, the spare lane's 0, on top.
        const auto bytes = std::bit_cast<Bytes16>(whole);
        const Bytes16 packed =
            __builtin_shufflevector(bytes, bytes, 8, 4, 0, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12);
        uint32_t word;
        std::memcpy(&word, &packed, sizeof word);
        return word;
    } else {
        const auto byte = [&](int lane) { return static_cast<uint32_t>(whole[lane]) & 0xFFu; };
        return byte(0) << 16 | byte(1) << 8 | byte(2);
    }
}

// Widened floats are equal exactly when the floats are.
[[gnu::always_inline]] inline bool SameEntry(const Double4& a, const Double4& b)
{
    const Mask4 same = a == b;
    return same[0] && same[1] && same[2];
}

// Smoothing is a chain whose every step waits for the one before, so the
// column is cut into stretches smoothed side by side, each stretch but the
// lowest started warmUp entries below its first packed entry from a guess
// (the band colour there). A step takes a quarter of the entry below, so a
// wrong start shrinks fourfold per entry, and within warmUp entries a
// stretch meets the true values exactly; from then on it stays on them, as
// an entry depends on nothing but the entry below and the band colours.
// Whether it met them is checked, stretch after stretch from the bottom, at
// the entry below its first packed one, which the stretch below computes as
// its last; where it did not, the true values are carried on from there (see
// SmoothAndPack).
constexpr int stretchCount = 8;
constexpr int warmUp = 24;
// The band colours run this far past the column, zeros, for the top stretch
// to read: it may take up to stretchCount steps beyond the top entry.
constexpr int colourPadding = stretchCount + 2;

// Smooths entries 1 to top with the band colours `colours` (entry 0's colour
// below the first, the unsmoothed colour of top + 1 above the last) and
// packs them into `column`. Each stretch packs the entries it smooths after
// its warm-up; those of the warm-up are the stretch below's to pack.
template <bool avx2>
[[gnu::always_inline]] inline void SmoothAndPack(const Float4* colours, int top, SpectrumColumn& column)
{
    const int steps = (top + (stretchCount - 1) * warmUp + stretchCount - 1) / stretchCount;
    int begin[stretchCount];            // the first entry each stretch smooths
    Double4 below[stretchCount];        // each stretch's last entry, widened
    Double4 afterWarmUp[stretchCount];  // and its entry warmUp - 1
    for (int j = 0; j < stretchCount; ++j) {
        begin[j] = 1 + j * (steps - warmUp);
        Widen<avx2>(colours[begin[j] - 1], below[j]);
    }

    for (int t = 0; t < steps; ++t) {
#pragma GCC unroll 8
        for (int j = 0; j < stretchCount; ++j) {
            const int k = begin[j] + t;
            Float4 smoothed;
            SmoothStep<avx2>(below[j], colours[k], colours[k + 1], smoothed);
            if ((j == 0 || t >= warmUp) && k <= top) column[k] = PackEntry(smoothed);
        }
        if (t == warmUp - 1) {
            for (int j = 0; j < stretchCount; ++j) afterWarmUp[j] = below[j];
        }
    }

    // Stretch j - 1 ends on the entry just below the first that stretch j
    // packs for good, where stretch j ends its warm-up. Where the two differ,
    // the true values are carried on up stretch j beside its own, smoothed
    // again from its warm-up, and packed until the two meet, which they do
    // as soon as the difference is rounded away: a channel whose band colours
    // are 0 for a long run (green below the mean) keeps a tail of a quarter
    // per entry that no warm-up reaches.
    for (int j = 1; j < stretchCount; ++j) {
        if (SameEntry(below[j - 1], afterWarmUp[j])) continue;
        Double4 truth = below[j - 1];
        Double4 own = afterWarmUp[j];
        bool met = false;
        for (int t = warmUp; t < steps && !met; ++t) {
            const int k = begin[j] + t;
            Float4 trueEntry, ownEntry;
            SmoothStep<avx2>(truth, colours[k], colours[k + 1], trueEntry);
            SmoothStep<avx2>(own, colours[k], colours[k + 1], ownEntry);
            met = SameEntry(truth, own);
            if (!met && k <= top) column[k] = PackEntry(trueEntry);
        }
        // Where they never met, the stretch's last entry is the true one for
        // the check of the stretch above.
        if (!met) below[j] = truth;
    }
}

template <bool avx2>
[[gnu::always_inline]] inline void ColourColumnIn(const FrameSpectrum& spectrum, SpectrumColumn& column)
{
    // A frame is transformed at 1024 points, or at 512 when it is shorter.
    const int binCount = spectrum.fftLength == 512 ? 256 : 512;
    BandVectors bands;
    AllLanes(MakeBandTable(spectrum.meanLevel), bands);

    // The band colours, four bins at a time, then bin 0 drawn white whatever
    // its level. The array belongs to this call alone, so no earlier frame
    // can show through.
    Float4 colours[columnHeight + colourPadding];
    for (int k = 0; k < binCount; k += 4) {
        Double4 levels;
        std::memcpy(&levels, spectrum.levels.data() + k, sizeof levels);
        Float4 red, green, blue;
        BandColours(levels, bands, red, green, blue);
        StoreEntries(red, green, blue, colours + k);
    }
    colours[0] = Float4{255, 255, 255, 0};
    for (int k = binCount; k < binCount + colourPadding; ++k) colours[k] = Float4{};

    // Entry 0 and the top bin are not smoothed: the top bin has no neighbour
    // above and keeps its band colour.
    const int top = binCount - 1;
    column[0] = PackEntry(colours[0]);
    SmoothAndPack<avx2>(colours, top - 1, column);
    column[top] = PackEntry(colours[top]);

    // A 512-point frame has no bins for the upper half of the column.
    for (int k = binCount; k < columnHeight; ++k) column[k] = 0;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same code compiled for AVX2, where four doubles fit one register.
[[gnu::target("avx2")]] void ColourColumnAvx2(const FrameSpectrum& spectrum, SpectrumColumn& column)
{
    ColourColumnIn<true>(spectrum, column);
}
#endif

}  // namespace

void ColourColumn(const FrameSpectrum& spectrum, SpectrumColumn& column)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (HasAvx2()) {
        ColourColumnAvx2(spectrum, column);
        return;
    }
#endif
    ColourColumnWithoutAvx2(spectrum, column);
}

void ColourColumnWithoutAvx2(const FrameSpectrum& spectrum, SpectrumColumn& column)
{
    ColourColumnIn<false>(spectrum, column);
}

}  // namespace quelvane
