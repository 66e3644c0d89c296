// The surface a picture is composed on: a 32-bit RGB raster that takes
// rectangles, lines and labels and saves itself to a file. Composition draws
// through this interface only, so that another platform's drawing facility
// can take the Cairo backend's place.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "picture/column_store.h"
#include "picture/raster_view.h"

namespace quelvane {

// The pixels of locked columns: the first pixel of the top row, and the pitch
// in pixels from one row to the next (the whole picture's width). `first` is
// null when the lock failed.
struct LockedColumns {
    uint32_t* first = nullptr;
    size_t pitch = 0;
};

// The pen and the brushes of the frequency scale: stroke colour and width,
// band fill colour, label colour.
struct ScaleStyle {
    uint32_t penArgb = 0;
    float penWidth = 0.0f;
    uint32_t bandArgb = 0;
    uint32_t textArgb = 0;
};

// What writing a picture in a format needs from the platform, looked up once
// per picture before the picture is composed: GDI+ finds the identifier of
// its JPEG encoder here. `found` is false when the platform has no encoder
// for the format; no picture can be saved then.
struct PictureEncoder {
    ImageFormat format = ImageFormat::jpeg;
    bool found = false;
    std::array<unsigned char, 16> id{};  // the platform's identifier of the encoder, where it has one
};

// Coordinates are pixels, y = 0 at the top; pixel (x, y) covers the square
// from (x, y) to (x + 1, y + 1). Colours are ARGB words; only opaque colours
// are drawn, so only their red, green and blue bytes reach the picture.
class PictureSurface {
public:
    PictureSurface() = default;
    PictureSurface(const PictureSurface&) = delete;
    PictureSurface& operator=(const PictureSurface&) = delete;
    virtual ~PictureSurface() = default;

    virtual int width() const noexcept = 0;
    virtual int height() const noexcept = 0;

    // Opens columns 0 to `count` - 1, all rows, for writing 0x00RRGGBB words.
    virtual LockedColumns lockColumns(int count) noexcept = 0;
    virtual void unlockColumns() noexcept = 0;

    // Fills the rectangle; the part outside the picture is cut off.
    virtual void fillRectangle(int x, int y, int width, int height, uint32_t argb) noexcept = 0;

    // Strokes the line between the two points, `penWidth` wide, centred on
    // the line, with square-cut (butt) ends.
    virtual void drawLine(int x0, int y0, int x1, int y1, uint32_t argb, float penWidth) noexcept = 0;

    // Chooses the font of the labels: `family` when a font of exactly that
    // family is installed, else the platform's generic sans-serif face.
    // False when no font can be had; labels then draw nothing.
    virtual bool selectLabelFont(std::u16string_view family, float emSizePoints) noexcept = 0;

    // Draws `text` on one line in the label font, the top-left corner of its
    // box at (x, y): the text hangs right and down from there.
    virtual void drawLabel(std::u16string_view text, float x, float y, uint32_t argb) noexcept = 0;

    // Makes the drawing objects of the scale once, after the columns and
    // before the first fill or stroke: GDI+ creates its graphics context, the
    // pen and the two brushes here, in that order. Surfaces that keep no
    // drawing objects have nothing to do.
    virtual void prepareScale(const ScaleStyle& style) noexcept { static_cast<void>(style); }

    // Writes the picture to the file `name`; false when nothing was saved.
    virtual bool save(std::u16string_view name, ImageFormat format) noexcept = 0;

    // The same with an encoder that FindPictureEncoder looked up beforehand.
    virtual bool saveWith(std::u16string_view name, const PictureEncoder& encoder) noexcept
    {
        return encoder.found && save(name, encoder.format);
    }

    virtual RasterView pixels() const noexcept = 0;

    // True when columns 0 to store.size() - 1 already show the columns of
    // `store` (entry 511 - y at row y), read where the store keeps them, so
    // that there is nothing to copy.
    virtual bool showsColumnsOf(const ColumnStore& store) const noexcept
    {
        static_cast<void>(store);
        return false;
    }
};

// A black picture of `width` x `height` pixels; null when it cannot be made.
// With `columns`, a surface may show the store's columns as its first
// columns without copying them (showsColumnsOf tells), and then reads them
// from the store until it is destroyed: the store must outlive it unchanged.
std::unique_ptr<PictureSurface> CreatePictureSurface(int width, int height,
                                                     const ColumnStore* columns = nullptr) noexcept;

// The platform's encoder for `format`. Backends that write every format
// themselves always find one.
PictureEncoder FindPictureEncoder(ImageFormat format) noexcept;

}  // namespace quelvane
