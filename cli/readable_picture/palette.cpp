/*
 * Builds the two palette tables once, on first use, and hands out references to them. The colour
 * table places its stops by their CIE L* lightness computed from sRGB and interpolates in sRGB
 * between neighbouring stops; the grey table turns evenly spaced L* values back into luminance and
 * encodes them as sRGB. PerceivedLightness serves both the stop placement and callers outside.
 */
#include "palette.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace quelvane {

namespace {

// The colour palette's colours from black to pale yellow, each placed along
// the palette at its own lightness: the straight lines between them then rise
// in lightness at one steady pace, while the hue turns from purple through
// red to orange.
constexpr Rgb colourStops[] = {
    {0, 0, 4},     {12, 6, 36},   {31, 12, 72},  {85, 15, 109},  {136, 34, 106},
    {188, 55, 84}, {228, 90, 49}, {249, 142, 9}, {245, 204, 58}, {252, 255, 164},
};

double SrgbToLinear(double value)
{
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double LinearToSrgb(double value)
{
    return value <= 0.0031308 ? value * 12.92 : 1.055 * std::pow(value, 1.0 / 2.4) - 0.055;
}

uint8_t ToByte(double value)
{
    // Clamped to 0 to 255 and rounded, so interpolation can never wrap a byte.
    return static_cast<uint8_t>(std::lround(std::fmin(std::fmax(value, 0.0), 255.0)));
}

PaletteTable MakeColourPalette()
{
    constexpr size_t stops = std::size(colourStops);
    std::array<double, stops> position{};
    const double darkest = PerceivedLightness(colourStops[0]);
    const double lightest = PerceivedLightness(colourStops[stops - 1]);
    // Positions run from 0 at the darkest stop to 1 at the lightest, each at its share of the
    // lightness span.
    for (size_t s = 0; s < stops; ++s)
        position[s] = (PerceivedLightness(colourStops[s]) - darkest) / (lightest - darkest);

    PaletteTable table;
    size_t segment = 0;
    for (int i = 0; i < paletteSize; ++i) {
        const double at = static_cast<double>(i) / (paletteSize - 1);
        while (segment + 2 < stops && at > position[segment + 1]) ++segment;
        const double t = (at - position[segment]) / (position[segment + 1] - position[segment]);
        const Rgb& a = colourStops[segment];
        const Rgb& b = colourStops[segment + 1];
        table[static_cast<size_t>(i)] = {ToByte(a.red + (b.red - a.red) * t), ToByte(a.green + (b.green - a.green) * t),
                                         ToByte(a.blue + (b.blue - a.blue) * t)};
    }
    return table;
}

// Greys whose L* rises in equal steps from 0 to 100.
PaletteTable MakeGreyPalette()
{
    PaletteTable table;
    for (int i = 0; i < paletteSize; ++i) {
        const double lightness = 100.0 * i / (paletteSize - 1);
        const double f = (lightness + 16.0) / 116.0;
        // Inverse of the L* formula, using its linear part at or below L* 8.
        const double luminance = lightness > 8.0 ? f * f * f : lightness * 27.0 / 24389.0;
        const uint8_t grey = ToByte(255.0 * LinearToSrgb(luminance));
        table[static_cast<size_t>(i)] = {grey, grey, grey};
    }
    return table;
}

}  // namespace

const PaletteTable& Palette(PaletteKind kind)
{
    // Function-local statics are built once, on the first call, and C++ makes that initialisation
    // thread-safe.
    static const PaletteTable colour = MakeColourPalette();
    static const PaletteTable grey = MakeGreyPalette();
    return kind == PaletteKind::grey ? grey : colour;
}

double PerceivedLightness(Rgb colour)
{
    const double luminance = 0.2126 * SrgbToLinear(colour.red / 255.0) + 0.7152 * SrgbToLinear(colour.green / 255.0) +
                             0.0722 * SrgbToLinear(colour.blue / 255.0);
    // Cube root above 216/24389 and the linear part below it, so black gives 0 and white 100.
    const double f = luminance > 216.0 / 24389.0 ? std::cbrt(luminance) : (24389.0 / 27.0 * luminance + 16.0) / 116.0;
    return 116.0 * f - 16.0;
}

}  // namespace quelvane
