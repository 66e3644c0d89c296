// The colours that levels are painted in. Both palettes grow evenly in
// perceived lightness from the quietest level to the loudest, so equal steps
// in dB look like equal steps: the colour one runs from black through purple,
// red and orange to pale yellow; the grey one, for print, from black to white.
#pragma once

#include <array>
#include <cstdint>

namespace quelvane {

enum class PaletteKind { colour, grey };

struct Rgb {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;

    friend bool operator==(const Rgb&, const Rgb&) = default;
    uint32_t packed() const { return uint32_t{red} << 16 | uint32_t{green} << 8 | blue; }
};

// The palette's colours, quietest first; a level is drawn in one of these.
inline constexpr int paletteSize = 256;
using PaletteTable = std::array<Rgb, paletteSize>;

const PaletteTable& Palette(PaletteKind kind);

// CIE L* (0 black to 100 white) of an sRGB colour: how light it looks.
double PerceivedLightness(Rgb colour);

}  // namespace quelvane
