#include "picture/colour_column.h"

#include <array>
#include <cstdint>

namespace quelvane {

namespace {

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
// product with a reciprocal would move low bits. Picking the values from
// tables by the band's number takes no branch: which band a bin falls into
// changes from bin to bin in a way no branch predictor follows.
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

// The three channel values of an entry. Each is a float, as the channels are
// stored in single precision, held in a double for the arithmetic that
// follows.
struct Channels {
    double red;
    double green;
    double blue;
};

// The band colour of a bin. Each test is strict, so a level equal to a
// reference level falls into the band below it; the reference levels grow
// from half to ten times the mean, so the band's number is the count of those
// it exceeds.
[[gnu::always_inline]] inline Channels BandColour(double x, const BandTable& t)
{
    const int b = int(x > t.limit[0]) + int(x > t.limit[1]) + int(x > t.limit[2]) + int(x > t.limit[3]);
    const double q = (x - t.subtract[b]) / t.divide[b];
    const double constantQ = b == peak ? 0.0 : q;
    return {static_cast<float>(constantQ * t.redTimes[b] + t.redPlus[b]),
            static_cast<float>(q * t.greenTimes[b] + t.greenPlus[b]),
            static_cast<float>(constantQ * t.blueTimes[b] + t.bluePlus[b])};
}

// One channel of an entry smoothed along the column: a quarter of the entry
// below (already smoothed), half the entry itself and a quarter of the entry
// above (still its band colour), that is
// (((0.5 x below) + here) + (0.5 x above)) x 0.5 in double, rounded to float.
// Every factor there is a power of two, and scaling a double by a power of
// two commutes with rounding it (the values are floats, far from both ends of
// the double range), so ((below + 2 x here) + above) x 0.25 has the very same
// bits. It keeps one multiplication fewer on the path from each entry to the
// next, the path that bounds the speed of the whole column.
[[gnu::always_inline]] inline double Smooth(double below, double here, double above)
{
    return static_cast<float>(((below + 2 * here) + above) * 0.25);
}

[[gnu::always_inline]] inline Channels Smooth(const Channels& below, const Channels& here, const Channels& above)
{
    return {Smooth(below.red, here.red, above.red), Smooth(below.green, here.green, above.green),
            Smooth(below.blue, here.blue, above.blue)};
}

// One channel value as a byte of the packed entry: truncated toward zero, not
// rounded, and only the low 8 bits kept, so 261.8 gives 5. Channel values
// are never negative, and those of a real frame stay far inside the int32
// range; only a spectrum whose levels contradict its mean (a level above a
// mean of 0) can give an infinite value, which becomes 0 rather than an
// undefined conversion.
[[gnu::always_inline]] inline uint32_t ChannelByte(double value)
{
    if (!(value < 2147483648.0)) return 0;
    return static_cast<uint32_t>(static_cast<int32_t>(value)) & 0xFFu;
}

[[gnu::always_inline]] inline uint32_t PackEntry(const Channels& c)
{
    return (ChannelByte(c.red) << 16) | (ChannelByte(c.green) << 8) | ChannelByte(c.blue);
}

// Smooths entries 1 to binCount - 2 of the column and packs them. Each entry
// needs the smoothed entry below it, so smoothing is a chain whose every step
// waits for the one before. Two stretches of the column are therefore
// smoothed side by side: the lower one from entry 1 up, the upper one from
// warmUp entries below its first packed entry, started from a guess (the
// band colour there). A step takes a quarter of the entry below, so a wrong
// start shrinks fourfold per entry, and within warmUp entries the upper
// stretch meets the true values exactly; from then on it stays on them, as
// an entry depends on nothing but the entry below and the band colours.
// Whether it met them is checked at the lower stretch's top entry, which both
// compute; where it did not, the upper stretch is smoothed again from there.
void SmoothAndPack(const float* red, const float* green, const float* blue, int binCount, SpectrumColumn& column)
{
    constexpr int warmUp = 24;
    const int top = binCount - 2;               // the top smoothed entry
    const int split = (binCount + warmUp) / 2;  // the upper stretch's first packed entry
    const int upperStart = split - warmUp;      // and its first smoothed one
    const auto band = [&](int k) { return Channels{red[k], green[k], blue[k]}; };

    // Both stretches take split - 1 steps: entries 1 ... split - 1 and
    // upperStart ... top.
    Channels lower = band(0);
    Channels upper = band(upperStart - 1);
    int k = 1;
    for (int u = upperStart; u < split; ++k, ++u) {
        lower = Smooth(lower, band(k), band(k + 1));
        upper = Smooth(upper, band(u), band(u + 1));
        column[k] = PackEntry(lower);
    }
    const Channels upperAtJoin = upper;
    for (int u = split; u <= top; ++k, ++u) {
        lower = Smooth(lower, band(k), band(k + 1));
        upper = Smooth(upper, band(u), band(u + 1));
        column[k] = PackEntry(lower);
        column[u] = PackEntry(upper);
    }

    // lower is now the true entry split - 1, where upperAtJoin was the guess.
    if (upperAtJoin.red == lower.red && upperAtJoin.green == lower.green && upperAtJoin.blue == lower.blue) return;
    for (int u = split; u <= top; ++u) {
        lower = Smooth(lower, band(u), band(u + 1));
        column[u] = PackEntry(lower);
    }
}

}  // namespace

void ColourColumn(const FrameSpectrum& spectrum, SpectrumColumn& column)
{
    // A frame is transformed at 1024 points, or at 512 when it is shorter.
    const int binCount = spectrum.fftLength == 512 ? 256 : 512;
    const BandTable bands = MakeBandTable(spectrum.meanLevel);

    // The band colours, in single precision on purpose: every band colour is
    // rounded to float when it is stored, and the bytes depend on it. Bin 0
    // is drawn white whatever its level. The arrays belong to this call
    // alone, so no earlier frame can show through.
    std::array<float, columnHeight> red;
    std::array<float, columnHeight> green;
    std::array<float, columnHeight> blue;
    red[0] = 255;
    green[0] = 255;
    blue[0] = 255;
    for (int k = 1; k < binCount; ++k) {
        const Channels colour = BandColour(spectrum.levels[k], bands);
        red[k] = static_cast<float>(colour.red);
        green[k] = static_cast<float>(colour.green);
        blue[k] = static_cast<float>(colour.blue);
    }

    // Entry 0 and the top bin are not smoothed: the top bin has no neighbour
    // above and keeps its band colour.
    column[0] = PackEntry({red[0], green[0], blue[0]});
    SmoothAndPack(red.data(), green.data(), blue.data(), binCount, column);
    const int top = binCount - 1;
    column[top] = PackEntry({red[top], green[top], blue[top]});

    // A 512-point frame has no bins for the upper half of the column.
    for (int k = binCount; k < columnHeight; ++k) column[k] = 0;
}

}  // namespace quelvane
