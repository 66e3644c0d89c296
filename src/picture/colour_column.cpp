#include "picture/colour_column.h"

#include <array>
#include <cstdint>

namespace quelvane {

namespace {

// One channel value as a byte of the packed entry: truncated toward zero, not
// rounded, and only the low 8 bits kept, so 261.8 gives 5. The band colours of
// a real frame stay far inside the int32 range; only a spectrum whose levels
// contradict its mean (a level above a mean of 0) can give an infinite value,
// which becomes 0 rather than an undefined conversion.
uint32_t ChannelByte(float value)
{
    if (!(value >= -2147483648.0f && value < 2147483648.0f)) return 0;
    return static_cast<uint32_t>(static_cast<int32_t>(value)) & 0xFFu;
}

uint32_t PackEntry(float red, float green, float blue)
{
    return (ChannelByte(red) << 16) | (ChannelByte(green) << 8) | ChannelByte(blue);
}

}  // namespace

void ColourColumn(const FrameSpectrum& spectrum, SpectrumColumn& column)
{
    // A frame is transformed at 1024 points, or at 512 when it is shorter.
    const int binCount = spectrum.fftLength == 512 ? 256 : 512;

    const double meanLevel = spectrum.meanLevel;
    const double halfMeanLevel = meanLevel * 0.5;
    const double fourMeanLevel = meanLevel * 4;
    const double tenMeanLevel = 10 * meanLevel;

    // Single precision on purpose: every band colour and every smoothed value
    // is rounded to float when it is stored, and the bytes depend on it. The
    // arrays belong to this call alone, so no earlier frame can show through.
    std::array<float, columnHeight> red;
    std::array<float, columnHeight> green;
    std::array<float, columnHeight> blue;

    // Bin 0 is drawn white whatever its level.
    red[0] = 255;
    green[0] = 255;
    blue[0] = 255;

    // Each test is strict, so a level equal to a reference level falls into
    // the band below it. The formulas are kept exactly as grouped here: a
    // division replaced by a product with a reciprocal would move low bits.
    for (int k = 1; k < binCount; ++k) {
        const double x = spectrum.levels[k];
        if (x > tenMeanLevel) {  // peak: yellow, green unbounded above 20 x mean
            red[k] = 255;
            green[k] = static_cast<float>(((x - tenMeanLevel) / tenMeanLevel) * 55 + 200);
            blue[k] = 0;
        } else if (x > fourMeanLevel) {  // strong: orange
            red[k] = 255;
            green[k] = static_cast<float>(((x - fourMeanLevel) / (tenMeanLevel - fourMeanLevel)) * 55 + 55);
            blue[k] = 0;
        } else if (x > meanLevel) {  // above mean: red, meeting the strong band at 4 x mean
            const double f = (x - meanLevel) / (fourMeanLevel - meanLevel);
            red[k] = static_cast<float>(55 * f + 200);
            green[k] = static_cast<float>(55 * f);
            blue[k] = 0;
        } else if (x > halfMeanLevel) {  // near mean: blue, by the absolute level
            red[k] = 30;
            green[k] = 0;
            blue[k] = static_cast<float>((x - halfMeanLevel) * 250 + 100);
        } else {  // floor: the colour of the scale band
            red[k] = 30;
            green[k] = 0;
            blue[k] = 100;
        }
    }

    column[0] = PackEntry(red[0], green[0], blue[0]);

    // The smoothing runs upwards in place: the entry below is already
    // smoothed, the entry above is still its band colour. That gives weights
    // of 1/4, 1/2 and 1/4, computed in double and stored back as float.
    const auto smooth = [](std::array<float, columnHeight>& c, int k) {
        c[k] = static_cast<float>((((0.5 * c[k - 1]) + c[k]) + (0.5 * c[k + 1])) * 0.5);
    };
    for (int k = 1; k < binCount - 1; ++k) {
        smooth(red, k);
        smooth(green, k);
        smooth(blue, k);
        column[k] = PackEntry(red[k], green[k], blue[k]);
    }

    // The top bin has no neighbour above and keeps its band colour.
    const int top = binCount - 1;
    column[top] = PackEntry(red[top], green[top], blue[top]);

    // A 512-point frame has no bins for the upper half of the column.
    for (int k = binCount; k < columnHeight; ++k) column[k] = 0;
}

}  // namespace quelvane
