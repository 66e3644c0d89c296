/*
 * Checks how a column store becomes a picture: ComposePicture gives a surface 50 pixels wider than
 * the store has columns and 512 rows tall, with each column's entries unchanged and entry 0 at the
 * bottom, and a band to the right holding a cyan boundary line, tick lines and frequency labels.
 * Further tests cover CreatePictureSurface's size checks and clipping, FindLabelFace's choice of
 * face, and DrawPicture's calls in order through a recording surface. The last test shows that a
 * surface made over a store reads the store's columns until something draws on them or locks them.
 */
#include "picture/compose_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "picture/label_font.h"
#include "picture_test_support.h"
#include "platform/utf16.h"

namespace quelvane {
namespace {

using testing::SyntheticEntry;
using testing::SyntheticStore;

// The band's fill, red 30, green 0, blue 100, which is the "ff1e0064" fill expected of
// DrawPicture.
constexpr uint32_t bandColour = 0x1E0064;
// Cyan, used for the boundary line, the ticks and the labels.
constexpr uint32_t scaleColour = 0x00FFFF;

// Tick row and label text of each tick, from the bottom up.
struct Tick {
    int row;
    const char16_t* label;
};
// Rows step by 46, from 465 up to 5. Four-digit labels end in a blank, so every label has five
// characters.
constexpr Tick ticks[] = {
    {465, u"2000 "}, {419, u"4000 "}, {373, u"6000 "}, {327, u"8000 "}, {281, u"10000"}, {235, u"12000"},
    {189, u"14000"}, {143, u"16000"}, {97, u"18000"},  {51, u"20000"},  {5, u"22000"},
};

// Drops the alpha byte that the surface's drawing writes. Spectrogram pixels are compared whole
// instead.
uint32_t Rgb(uint32_t pixel)
{
    return pixel & 0xFF'FFFF;
}

bool IsArialMetric(const std::string& family)
{
    // Faces with Arial's metrics, for which the label boxes can be bounded on the right.
    return family == "Liberation Sans" || family == "Arial" || family == "Arimo";
}

// Where label j may put ink: from 4 pixels right of the boundary, below its
// tick, within the height of a line of 16-pixel text.
struct LabelBox {
    int left, right, top, bottom;  // right and bottom exclusive
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// A box runs from the row below its tick for 17 rows. It is 45 pixels wide for an Arial-metric
// face and reaches the picture's edge for any other face.
LabelBox LabelBoxFor(int columns, int j, int width, bool labelsFit)
{
    // An Arial-metric face ends "10000" before the band's last column.
    return {columns + 4, labelsFit ? columns + 49 : width, ticks[j].row + 1, ticks[j].row + 18};
}

// A pixel of label ink lies between the band colour and the text colour.
bool IsLabelBlend(uint32_t rgb)
{
    // Anti-aliased ink lies between band 0x1E0064 and cyan 0x00FFFF: red falls from 30 to 0 while
    // blue rises from 100 to 255.
    const uint32_t red = rgb >> 16, blue = rgb & 0xFF;
    return red <= 0x1E && blue >= 0x64;
}

class ComposedPicture : public ::testing::TestWithParam<int> {};

TEST_P(ComposedPicture, MatchesThePixelGrid)
{
    // The parameter is the number of columns in the store.
    const int columns = GetParam();
    const ColumnStore store = SyntheticStore(static_cast<size_t>(columns));
    ASSERT_EQ(store.size(), static_cast<size_t>(columns));

    const auto picture = ComposePicture(store);
    ASSERT_NE(picture, nullptr);
    // The band adds 50 pixels to the right of the spectrogram.
    const int width = columns + 50;
    ASSERT_EQ(picture->width(), width);
    ASSERT_EQ(picture->height(), 512);
    const RasterView raster = picture->pixels();
    ASSERT_EQ(raster.width, width);
    ASSERT_EQ(raster.height, 512);

    // Labels ask for this family, and the face found for it decides how wide the label boxes are.
    const LabelFace* face = FindLabelFace(u"宋体");
    ASSERT_NE(face, nullptr);
    const bool labelsFit = IsArialMetric(face->family);

    // For each label: its count of ink pixels, its count of bright ones, and its rightmost inked x
    // (-1 while none).
    std::vector<int> inkPixels(std::size(ticks)), brightPixels(std::size(ticks)), rightmostInk(std::size(ticks), -1);
    int mismatches = 0;
    auto expectPixel = [&](int x, int y, uint32_t actual, uint32_t expected, const char* what) {
        if (actual == expected) return;
        // Only the first ten mismatches are reported, which keeps a failing 40,000-column picture
        // (about 20 million pixels) from flooding the output.
        if (++mismatches > 10) return;
        ADD_FAILURE() << what << " at (" << x << ", " << y << "): " << std::hex << actual << " instead of " << expected;
    };

    for (int y = 0; y < 512; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint32_t pixel = raster.at(x, y);
            // The 2-pixel boundary line at x = columns covers columns-1 and columns. Drawn from
            // row 0 to row 511, it covers rows 0 to 510.
            const bool onBoundary = (x == columns - 1 || x == columns) && y <= 510;
            // A 2-pixel tick line drawn on row t.row covers that row and the one above it.
            const bool onTickRow = std::any_of(std::begin(ticks), std::end(ticks),
                                               [&](const Tick& t) { return y == t.row || y == t.row - 1; });
            const bool onTick = x >= columns && x < columns + 8 && onTickRow;
            if (onBoundary || onTick) {
                expectPixel(x, y, Rgb(pixel), scaleColour, onBoundary ? "boundary" : "tick");
            } else if (x < columns) {
                // Stored unchanged, top byte included: entry 511 - y of column x.
                const uint32_t entry = SyntheticEntry(static_cast<size_t>(x), 511 - y) | (x == 1 ? 0xAB00'0000u : 0u);
                expectPixel(x, y, pixel, entry, "spectrogram");
            } else if (y == 511) {
                // The band fill is 511 rows tall, so row 511 of the band stays black.
                expectPixel(x, y, Rgb(pixel), 0, "bottom row of the band");
            } else {
                int label = -1;
                for (int j = 0; j < static_cast<int>(std::size(ticks)); ++j) {
                    // Boxes of ticks 46 rows apart are 17 rows tall and never overlap, so at most
                    // one matches.
                    if (LabelBoxFor(columns, j, width, labelsFit).contains(x, y)) label = j;
                }
                // Band colour inside a box is only background between glyph strokes.
                if (label < 0 || Rgb(pixel) == bandColour) {
                    expectPixel(x, y, Rgb(pixel), bandColour, "band");
                    continue;
                }
                // A pixel that is not a blend must be exact cyan.
                if (!IsLabelBlend(Rgb(pixel))) expectPixel(x, y, Rgb(pixel), scaleColour, "label ink");
                ++inkPixels[label];
                // A green of 0xC0 or more marks ink near full text colour.
                if (((pixel >> 8) & 0xFF) >= 0xC0) ++brightPixels[label];
                rightmostInk[label] = std::max(rightmostInk[label], x);
            }
        }
    }

    for (size_t j = 0; j < std::size(ticks); ++j) {
        SCOPED_TRACE("label " + std::to_string(j));
        EXPECT_GE(inkPixels[j], 60);
        EXPECT_GE(brightPixels[j], 10);
        // Four digits and a blank end about one digit short of five digits.
        if (j < 4) {
            // Label 4 ("10000") is the first five-digit label. Labels 0 to 3 end in a blank, so
            // their ink must stop at least 5 pixels sooner.
            EXPECT_LT(rightmostInk[j], rightmostInk[4] - 5);
        }
    }
}

// No columns, one column, a few, and wider than one Cairo surface may be.
INSTANTIATE_TEST_SUITE_P(Widths, ComposedPicture, ::testing::Values(0, 1, 7, 40'000));

TEST(ComposePicture, LowestEntryAtTheBottomAndHighestAtTheTop)
{
    ColumnStore store;
    SpectrumColumn column{};
    column[0] = 0x00AA'BBCC;
    column[511] = 0x0011'2233;
    ASSERT_TRUE(store.append(column));
    // Two columns, so that column 0 stays clear of the boundary line.
    ASSERT_TRUE(store.append(column));

    const auto picture = ComposePicture(store);
    ASSERT_NE(picture, nullptr);
    // Column 1 lies under the boundary line except in the bottom row.
    EXPECT_EQ(picture->pixels().at(0, 511), 0x00AA'BBCCu);
    EXPECT_EQ(picture->pixels().at(1, 511), 0x00AA'BBCCu);
    EXPECT_EQ(picture->pixels().at(0, 0), 0x0011'2233u);
    // Row 1 shows entry 510, which was left 0.
    EXPECT_EQ(picture->pixels().at(0, 1), 0u);
}

TEST(CreatePictureSurface, RefusesSizesItCannotHold)
{
    const struct {
        int width, height;
    } cases[] = {{0, 512}, {-1, 512}, {50, 0}, {INT_MAX, 512}, {INT_MAX / 4, 512}};
    for (const auto& c : cases) {
        EXPECT_EQ(CreatePictureSurface(c.width, c.height), nullptr) << c.width << " x " << c.height;
    }
}

TEST(CreatePictureSurface, StartsBlack)
{
    const auto surface = CreatePictureSurface(3, 2);
    ASSERT_NE(surface, nullptr);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) EXPECT_EQ(surface->pixels().at(x, y), 0u);
    }
}

TEST(PictureSurface, LinesAndFillsAreCutAtThePictureEdges)
{
    const auto surface = CreatePictureSurface(4, 3);
    ASSERT_NE(surface, nullptr);
    // The fill starts left of the picture and reaches far past it, so it covers rows 1 and 2
    // across the full width.
    surface->fillRectangle(-5, 1, 100, 100, 0xFF12'3456);
    // A 2-pixel line on row 0 would also cover row -1. Only row 0 lies inside the picture.
    surface->drawLine(-10, 0, 10, 0, 0xFFFF'0000, 2.0f);
    const uint32_t expected[3][4] = {
        {0xFF0000, 0xFF0000, 0xFF0000, 0xFF0000},
        {0x123456, 0x123456, 0x123456, 0x123456},
        {0x123456, 0x123456, 0x123456, 0x123456},
    };
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) EXPECT_EQ(Rgb(surface->pixels().at(x, y)), expected[y][x]) << x << ", " << y;
    }
}

TEST(PictureSurface, NoLabelWithoutAFont)
{
    const auto surface = CreatePictureSurface(60, 30);
    ASSERT_NE(surface, nullptr);
    // No selectLabelFont call came first, so drawLabel draws nothing.
    surface->drawLabel(u"10000", 2.0f, 2.0f, 0xFF00'FFFF);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 60; ++x) ASSERT_EQ(surface->pixels().at(x, y), 0u);
    }
}

TEST(LabelFont, FindsTheNamedFamilyOrAnArialMetricFace)
{
    const struct {
        const char16_t* asked;
        const char* installed;  // null: not installed here, the generic face serves
    } cases[] = {
        {u"DejaVu Sans", "DejaVu Sans"},
        {u"dejavu sans", "DejaVu Sans"},
        {u"No Such Family Anywhere", nullptr},
        {u"", nullptr},
    };
    for (const auto& c : cases) {
        const LabelFace* face = FindLabelFace(c.asked);
        ASSERT_NE(face, nullptr);
        ASSERT_NE(face->face, nullptr);
        if (c.installed != nullptr) {
            EXPECT_EQ(face->family, c.installed);
        } else {
            EXPECT_TRUE(IsArialMetric(face->family)) << face->family;
        }
    }
    // The label family itself: used only when a font carries exactly that name.
    const LabelFace* label = FindLabelFace(u"宋体");
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->family == "宋体" || IsArialMetric(label->family)) << label->family;
    // A second lookup of the same family returns the same face object.
    EXPECT_EQ(FindLabelFace(u"宋体"), label);
}

// Records what composition asks of its surface.
class RecordingSurface final : public PictureSurface {
public:
    // Holds a width-by-512 buffer that lockColumns hands out with a stride of width pixels.
    RecordingSurface(int width, bool lockWorks, bool fontWorks)
        : width_(width), lockWorks_(lockWorks), fontWorks_(fontWorks), pixels_(static_cast<size_t>(width) * 512)
    {
    }

    std::vector<std::string> calls;

    int width() const noexcept override { return width_; }
    int height() const noexcept override { return 512; }
    LockedColumns lockColumns(int count) noexcept override
    {
        calls.push_back("lock " + std::to_string(count));
        // An empty LockedColumns reports a failed lock.
        if (!lockWorks_) return {};
        return {pixels_.data(), static_cast<size_t>(width_)};
    }
    void unlockColumns() noexcept override { calls.push_back("unlock"); }
    void fillRectangle(int x, int y, int width, int height, uint32_t argb) noexcept override
    {
        calls.push_back(Format("fill %d %d %d %d %08x", x, y, width, height, argb));
    }
    void drawLine(int x0, int y0, int x1, int y1, uint32_t argb, float penWidth) noexcept override
    {
        calls.push_back(Format("line %d %d %d %d %08x %g", x0, y0, x1, y1, argb, penWidth));
    }
    bool selectLabelFont(std::u16string_view family, float emSizePoints) noexcept override
    {
        calls.push_back(Format("font %g ", emSizePoints) + *Utf16ToUtf8(family));
        return fontWorks_;
    }
    void drawLabel(std::u16string_view text, float x, float y, uint32_t argb) noexcept override
    {
        calls.push_back("label \"" + *Utf16ToUtf8(text) + Format("\" %g %g %08x", x, y, argb));
    }
    // Saving always fails here; the tests that use this surface never save.
    bool save(std::u16string_view, ImageFormat) noexcept override { return false; }
    RasterView pixels() const noexcept override { return {pixels_.data(), width_, 512, static_cast<size_t>(width_)}; }

private:
    // Formats into 128 characters; snprintf cuts longer text.
    template <class... Args>
    static std::string Format(const char* format, Args... args)
    {
        char text[128];
        std::snprintf(text, sizeof text, format, args...);
        return text;
    }

    int width_;
    bool lockWorks_;
    bool fontWorks_;
    std::vector<uint32_t> pixels_;
};

TEST(DrawPicture, DrawsInOrderAndCopesWithAFailedLockOrNoFont)
{
    const struct {
        size_t columns;
        bool lockWorks, fontWorks;
        const char* start;  // the calls before the band fill
    } cases[] = {
        {3, true, true, "lock 3|unlock|"},
        {3, false, true, "lock 3|"},
        {3, true, false, "lock 3|unlock|"},
        {0, true, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + " columns, lock " + (c.lockWorks ? "works" : "fails") + ", font " +
                     (c.fontWorks ? "found" : "missing"));
        const ColumnStore store = SyntheticStore(c.columns);
        RecordingSurface surface(static_cast<int>(c.columns) + 50, c.lockWorks, c.fontWorks);
        DrawPicture(surface, store);

        const int k = static_cast<int>(c.columns);
        char line[160];
        std::string expected = c.start;
        // After the lock come the band fill at x = k (50 wide, 511 tall), a 12-point font for the
        // label family, and the boundary line. Then each tick gets its line and, when the font was
        // found, its label at k + 4 on the tick's row.
        std::snprintf(line, sizeof line, "fill %d 0 %d 511 ff1e0064|font 12 宋体|line %d 0 %d 511 ff00ffff 2|", k,
                      k + 50, k, k);
        expected += line;
        for (const Tick& tick : ticks) {
            std::snprintf(line, sizeof line, "line %d %d %d %d ff00ffff 2|", k, tick.row, k + 8, tick.row);
            expected += line;
            // Without a font the ticks are still drawn, but no labels.
            if (!c.fontWorks) continue;
            const std::string label = *Utf16ToUtf8(tick.label);
            std::snprintf(line, sizeof line, "label \"%s\" %d %d ff00ffff|", label.c_str(), k + 4, tick.row);
            expected += line;
        }
        std::string actual;
        for (const std::string& call : surface.calls) actual += call + "|";
        EXPECT_EQ(actual, expected);

        // After a working lock, the columns were copied in with entry 511 on the top row.
        if (c.lockWorks && c.columns > 0) {
            EXPECT_EQ(surface.pixels().at(0, 0), SyntheticEntry(0, 511));
            EXPECT_EQ(surface.pixels().at(2, 511), SyntheticEntry(2, 0));
        }
    }
}

}  // namespace
}  // namespace quelvane

namespace quelvane {
namespace {

// A surface made over a store shows its columns without a copy; a drawing
// that reaches into them, or a lock, first takes every column into the
// surface, so it behaves as a whole raster would.
TEST(PictureSurfaceOverStore, ShowsTheStoreAndTakesItInWhereItIsDrawnOn)
{
    // 300 columns on a 350-wide surface, so columns 300 to 349 must read as black.
    const ColumnStore store = testing::SyntheticStore(300);
    const auto spectrogramPixel = [&](int x, int y) { return store.columnAt(static_cast<size_t>(x))[511 - y]; };
    const struct {
        const char* name;
        void (*draw)(PictureSurface&);
        int left, right, top, bottom;  // the rectangle drawn in 0x123456; right and bottom exclusive
    } cases[] = {
        {"nothing drawn", [](PictureSurface&) {}, 0, 0, 0, 0},
        {"fill inside the kept columns", [](PictureSurface& s) { s.fillRectangle(295, 10, 10, 5, 0xFF12'3456); },
         295, 305, 10, 15},
        {"fill over the first columns", [](PictureSurface& s) { s.fillRectangle(-3, 500, 8, 20, 0xFF12'3456); }, 0, 5,
         500, 512},
        {"line over the middle", [](PictureSurface& s) { s.drawLine(100, 0, 100, 4, 0xFF12'3456, 2.0f); }, 99, 101, 0,
         4},
        {"lock", [](PictureSurface& s) { ASSERT_NE(s.lockColumns(3).first, nullptr); }, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto surface = CreatePictureSurface(350, 512, &store);
        ASSERT_NE(surface, nullptr);
        EXPECT_TRUE(surface->showsColumnsOf(store));
        c.draw(*surface);
        const RasterView raster = surface->pixels();
        int mismatches = 0;
        for (int y = 0; y < 512; ++y) {
            for (int x = 0; x < 350; ++x) {
                const bool drawn = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                // A drawn pixel is compared without alpha. Any other pixel must equal the store's
                // entry, or 0 beyond the kept columns.
                const uint32_t expected = drawn ? 0x123456 : x < 300 ? spectrogramPixel(x, y) : 0;
                const uint32_t actual = drawn ? Rgb(raster.at(x, y)) : raster.at(x, y);
                if (actual != expected && ++mismatches <= 5) {
                    ADD_FAILURE() << "(" << x << ", " << y << "): " << std::hex << actual << " instead of " << expected;
                }
            }
        }
        // Every row reads back the same through the rows that encoders take.
        std::vector<uint32_t> rows(350 * 16);
        // CopyRows reads the bottom 16 rows, 496 to 511, which must match pixel by pixel what at()
        // gives.
        CopyRows(raster, 496, 16, rows.data());
        for (int r = 0; r < 16; ++r) {
            for (int x = 0; x < 350; ++x) ASSERT_EQ(rows[static_cast<size_t>(r) * 350 + x], raster.at(x, 496 + r));
        }
    }
}

}  // namespace
}  // namespace quelvane
