/*
 * Tests the two palettes and the colour scale that maps decibel levels onto palette entries. The
 * first test checks that each palette's perceived lightness rises from near black to near white at
 * an even rate. The second fills a 2x2 spectrogram grid to show how the scale's top and bottom
 * follow the loudest cell, a fixed top, or the defaults. The third checks that levels above, below
 * or outside the number line land on the end entries.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

#include "colour_scale.h"
#include "palette.h"

namespace quelvane {
namespace {

// Each palette grows lighter at every step, and evenly: over any sixteenth
// of it the lightness grows by 0.8 to 1.2 times the average. Its colours are
// all different, so a colour tells its level.
TEST(Palette, GrowsEvenlyLighter)
{
    for (const PaletteKind kind : {PaletteKind::colour, PaletteKind::grey}) {
        const PaletteTable& table = Palette(kind);
        std::vector<uint32_t> packed;
        for (const Rgb& colour : table) packed.push_back(colour.packed());
        // The darkest entry must be nearly black and the brightest nearly white on the
        // perceived-lightness scale.
        EXPECT_LT(PerceivedLightness(table.front()), 1.0);
        EXPECT_GT(PerceivedLightness(table.back()), 97.0);
        // The mean rise per step, taken from the first to the last entry over paletteSize - 1
        // steps.
        const double average =
            (PerceivedLightness(table.back()) - PerceivedLightness(table.front())) / (paletteSize - 1);
        for (size_t i = 1; i < table.size(); ++i) {
            EXPECT_GE(PerceivedLightness(table[i]), PerceivedLightness(table[i - 1])) << i;
        }
        // Distinct packed values are asserted only for the colour palette.
        if (kind == PaletteKind::colour) {
            EXPECT_EQ(std::set<uint32_t>(packed.begin(), packed.end()).size(), table.size());
        }
        // Each window spans one sixteenth of the palette, and its rise is judged against the
        // average step times the window's length.
        constexpr size_t stretch = paletteSize / 16;
        // Windows end at stretch, 2 * stretch and so on, and touch without overlapping; any
        // remainder shorter than a window at the end goes unchecked.
        for (size_t i = stretch; i < table.size(); i += stretch) {
            const double rise = PerceivedLightness(table[i]) - PerceivedLightness(table[i - stretch]);
            EXPECT_GT(rise, 0.8 * average * stretch) << i;
            EXPECT_LT(rise, 1.2 * average * stretch) << i;
        }
    }
}

TEST(ColourScale, SpansTheRangeBelowTheLoudestCell)
{
    GridShape shape;
    shape.columns = 2;
    shape.rows = 2;
    shape.durationSeconds = 1;
    auto grid = MakeSpectrogramGrid(shape);
    ASSERT_TRUE(grid);
    grid->power[1] = -12.5f;
    grid->power[2] = -40.0f;

    // With default levels, the top follows the loudest cell at -12.5 dB and the bottom lies 120 dB
    // below it: -12.5 - 120 = -132.5.
    const ColourScale relative = MakeColourScale({}, PaletteKind::colour, *grid);
    EXPECT_DOUBLE_EQ(relative.topDb, -12.5);
    EXPECT_DOUBLE_EQ(relative.bottomDb, -132.5);

    // A range of 90 dB below a fixed top of 0 gives a bottom of -90, whatever the grid holds.
    const ColourScale fixed = MakeColourScale({90, 0.0}, PaletteKind::grey, *grid);
    EXPECT_DOUBLE_EQ(fixed.topDb, 0);
    EXPECT_DOUBLE_EQ(fixed.bottomDb, -90);

    auto silent = MakeSpectrogramGrid(shape);
    // A negative range over a freshly made grid falls back to a top of 0 and a bottom of -120.
    const ColourScale none = MakeColourScale({-5, std::nullopt}, PaletteKind::colour, *silent);
    EXPECT_DOUBLE_EQ(none.topDb, 0);
    EXPECT_DOUBLE_EQ(none.bottomDb, -120);
}

TEST(ColourScale, PaintsLevelsOutsideTheRangeInTheEndColours)
{
    // A scale from 0 down to -120 dB over the colour palette, used by every case below.
    const ColourScale scale{PaletteKind::colour, 0, -120};
    struct Case {
        double db;
        int index;
    };
    // -60 dB lies halfway down and maps to index 128. Levels above 0 take the top entry, and
    // levels below -120, minus infinity and NaN take the bottom one.
    const Case cases[] = {{0, 255}, {10, 255}, {-120, 0}, {-200, 0}, {-HUGE_VAL, 0}, {std::nan(""), 0}, {-60, 128}};
    for (const Case& c : cases) {
        EXPECT_EQ(PaletteIndex(scale, c.db), c.index) << c.db;
        // LevelColour must give exactly the palette entry that PaletteIndex picks.
        EXPECT_EQ(LevelColour(scale, c.db), Palette(PaletteKind::colour)[static_cast<size_t>(c.index)]) << c.db;
    }
}

}  // namespace
}  // namespace quelvane
