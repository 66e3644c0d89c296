#include "picture/compose_picture.h"

#include <cstdio>
#include <limits>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace quelvane {

namespace {

constexpr uint32_t scalePenColour = 0xFF00'FFFF;  // cyan
constexpr float scalePenWidth = 2.0f;
constexpr uint32_t bandBrushColour = 0xFF1E'0064;  // dark blue-violet
constexpr uint32_t textBrushColour = 0xFF00'FFFF;
constexpr char16_t labelFamily[] = u"宋体";
constexpr float labelEmSizePoints = 12.0f;

// Eleven ticks, 46 rows apart from 465 up to 5; tick j stands for
// 2000 * (j + 1) Hz, counted up from the bottom row.
constexpr int tickCount = 11;
constexpr int lowestTickRow = 465;
constexpr int tickSpacing = 46;
constexpr int tickLength = 8;
constexpr int labelIndent = 4;
constexpr int hertzPerTick = 2000;

// "%-5d": the value left-justified, blanks on the right up to five characters.
std::u16string FormatLabel(int value)
{
#if defined(_WIN32)
    // Windows formats the label with the user interface library's wide
    // formatter, into a buffer of 128 units.
    wchar_t text[128];
    const int length = ::wsprintfW(text, L"%-5d", value);
#else
    char text[16];
    const int length = std::snprintf(text, sizeof text, "%-5d", value);
#endif
    return std::u16string(text, text + length);
}

}  // namespace

void DrawPicture(PictureSurface& surface, const ColumnStore& store) noexcept
{
    const int columns = static_cast<int>(store.size());

    if (columns > 0 && !surface.showsColumnsOf(store)) {
        // Without a lock there is nowhere to copy to: the columns stay black.
        const LockedColumns locked = surface.lockColumns(columns);
        if (locked.first != nullptr) {
            // The picture ignores the entries' top byte.
            store.copyToRows(0, store.size(), locked.first, locked.pitch);
            surface.unlockColumns();
        }
    }
    surface.prepareScale({scalePenColour, scalePenWidth, bandBrushColour, textBrushColour});

    // The fill reaches past the right edge, where it is cut off; its height
    // of 511 leaves the band's bottom row black.
    surface.fillRectangle(columns, 0, columns + scaleBandWidth, columnHeight - 1, bandBrushColour);
    const bool haveFont = surface.selectLabelFont(labelFamily, labelEmSizePoints);

    // The boundary line is centred where the band begins: it covers the last
    // column and the band's first.
    surface.drawLine(columns, 0, columns, columnHeight - 1, scalePenColour, scalePenWidth);
    for (int j = 0; j < tickCount; ++j) {
        const int row = lowestTickRow - tickSpacing * j;
        surface.drawLine(columns, row, columns + tickLength, row, scalePenColour, scalePenWidth);
        if (!haveFont) continue;
        try {
            surface.drawLabel(FormatLabel(hertzPerTick * (j + 1)), static_cast<float>(columns + labelIndent),
                              static_cast<float>(row), textBrushColour);
        } catch (...) {
            // Out of memory for five characters: that label is left out.
        }
    }
}

std::unique_ptr<PictureSurface> ComposePicture(const ColumnStore& store) noexcept
{
    if (store.size() > static_cast<size_t>(std::numeric_limits<int>::max() - scaleBandWidth)) return nullptr;
    auto surface = CreatePictureSurface(static_cast<int>(store.size()) + scaleBandWidth, columnHeight, &store);
    if (surface) DrawPicture(*surface, store);
    return surface;
}

}  // namespace quelvane
