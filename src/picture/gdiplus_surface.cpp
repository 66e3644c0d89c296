// The picture surface on Windows: a GDI+ bitmap in memory that GDI+
// allocates, drawn on through one graphics context with one pen and two
// brushes, and saved by GDI+'s own JPEG encoder. The host application starts
// GDI+ before it asks for a picture and shuts it down afterwards; nothing
// here does either.
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>

#include "picture/gdiplus_api.h"
#include "picture/gdiplus_label_font.h"
#include "picture/jpeg_writer.h"
#include "picture/picture_file.h"
#include "picture/picture_surface.h"

namespace quelvane {

using namespace gdiplus;

namespace {

const wchar_t* MimeType(ImageFormat format)
{
    return format == ImageFormat::jpeg ? L"image/jpeg" : L"image/png";
}

// A name as GDI+ takes it: wide units ending in a zero. A name with a zero
// unit inside would be cut short there: none.
bool ToWide(std::u16string_view text, std::wstring& wide)
{
    if (text.find(u'\0') != std::u16string_view::npos) return false;
    try {
        wide.assign(text.begin(), text.end());
    } catch (...) {
        return false;
    }
    return true;
}

class GdiplusPictureSurface final : public PictureSurface {
public:
    GdiplusPictureSurface(GpBitmap* bitmap, int width, int height) : bitmap_(bitmap), width_(width), height_(height) {}

    // Everything is released after the save, in the reverse order of its
    // creation: font, text brush, band brush, pen, graphics, bitmap.
    ~GdiplusPictureSurface() override
    {
        if (font_ != nullptr) GdipDeleteFont(font_);
        if (textBrush_ != nullptr) GdipDeleteBrush(textBrush_);
        if (bandBrush_ != nullptr) GdipDeleteBrush(bandBrush_);
        if (pen_ != nullptr) GdipDeletePen(pen_);
        if (graphics_ != nullptr) GdipDeleteGraphics(graphics_);
        GdipDisposeImage(bitmap_);
    }

    int width() const noexcept override { return width_; }
    int height() const noexcept override { return height_; }

    LockedColumns lockColumns(int count) noexcept override
    {
        if (locked_ || count <= 0 || count > width_) return {};
        // Locking in the bitmap's own format hands out its own pixel memory,
        // whose rows lie a whole picture's width apart; the pitch is taken
        // from GDI+ all the same.
        const Rect columns{0, 0, count, height_};
        lock_ = BitmapData{};
        if (GdipBitmapLockBits(bitmap_, &columns, ImageLockModeWrite, PixelFormat32bppRGB, &lock_) != Ok ||
            lock_.Scan0 == nullptr || lock_.Stride < static_cast<INT>(count * sizeof(uint32_t)) ||
            lock_.Stride % sizeof(uint32_t) != 0) {
            columnsLost_ = true;
            return {};
        }
        locked_ = true;
        return {static_cast<uint32_t*>(lock_.Scan0), static_cast<size_t>(lock_.Stride) / sizeof(uint32_t)};
    }

    void unlockColumns() noexcept override
    {
        if (!locked_) return;
        locked_ = false;
        if (GdipBitmapUnlockBits(bitmap_, &lock_) != Ok) columnsLost_ = true;
    }

    void prepareScale(const ScaleStyle& style) noexcept override
    {
        if (graphics_ != nullptr) return;
        style_ = style;
        if (GdipGetImageGraphicsContext(bitmap_, &graphics_) != Ok) graphics_ = nullptr;
        if (GdipCreatePen1(style.penArgb, style.penWidth, UnitWorld, &pen_) != Ok) pen_ = nullptr;
        if (GdipCreateSolidFill(style.bandArgb, &bandBrush_) != Ok) bandBrush_ = nullptr;
        if (GdipCreateSolidFill(style.textArgb, &textBrush_) != Ok) textBrush_ = nullptr;
    }

    void fillRectangle(int x, int y, int width, int height, uint32_t argb) noexcept override
    {
        // A rectangle reaching past the picture is cut off by GDI+.
        if (!haveGraphics()) return;
        if (argb == style_.bandArgb && bandBrush_ != nullptr) {
            GdipFillRectangleI(graphics_, bandBrush_, x, y, width, height);
            return;
        }
        GpSolidFill* brush = nullptr;
        if (GdipCreateSolidFill(argb, &brush) != Ok) return;
        GdipFillRectangleI(graphics_, brush, x, y, width, height);
        GdipDeleteBrush(brush);
    }

    void drawLine(int x0, int y0, int x1, int y1, uint32_t argb, float penWidth) noexcept override
    {
        if (!haveGraphics()) return;
        if (argb == style_.penArgb && penWidth == style_.penWidth && pen_ != nullptr) {
            GdipDrawLineI(graphics_, pen_, x0, y0, x1, y1);
            return;
        }
        GpPen* pen = nullptr;
        if (GdipCreatePen1(argb, penWidth, UnitWorld, &pen) != Ok) return;
        GdipDrawLineI(graphics_, pen, x0, y0, x1, y1);
        GdipDeletePen(pen);
    }

    bool selectLabelFont(std::u16string_view family, float emSizePoints) noexcept override
    {
        if (font_ != nullptr) GdipDeleteFont(font_);
        font_ = CreateLabelFont(family, emSizePoints);
        return font_ != nullptr;
    }

    void drawLabel(std::u16string_view text, float x, float y, uint32_t argb) noexcept override
    {
        std::wstring wide;
        if (font_ == nullptr || !haveGraphics() || text.empty() || !ToWide(text, wide)) return;
        // A layout box of no size: no clipping, no wrapping; with the default
        // format the text hangs right and down from (x, y).
        const RectF box(x, y, 0.0f, 0.0f);
        if (argb == style_.textArgb && textBrush_ != nullptr) {
            GdipDrawString(graphics_, wide.c_str(), static_cast<INT>(wide.size()), font_, &box, nullptr, textBrush_);
            return;
        }
        GpSolidFill* brush = nullptr;
        if (GdipCreateSolidFill(argb, &brush) != Ok) return;
        GdipDrawString(graphics_, wide.c_str(), static_cast<INT>(wide.size()), font_, &box, nullptr, brush);
        GdipDeleteBrush(brush);
    }

    bool save(std::u16string_view name, ImageFormat format) noexcept override
    {
        return saveWith(name, FindPictureEncoder(format));
    }

    bool saveWith(std::u16string_view name, const PictureEncoder& encoder) noexcept override
    {
        // A picture whose columns could not be written would show black
        // columns as if the frames were silent: it is not saved at all.
        std::wstring wide;
        if (!encoder.found || columnsLost_ || locked_ || name.empty() || !ToWide(name, wide)) return false;
        CLSID clsid;
        static_assert(sizeof clsid == sizeof encoder.id);
        std::memcpy(&clsid, encoder.id.data(), sizeof clsid);
        // No encoder parameters: the encoder's defaults, its quality among them.
        return GdipSaveImageToFile(bitmap_, wide.c_str(), &clsid, nullptr) == Ok;
    }

    // GDI+ keeps the pixels to itself; they are reached only through a lock.
    RasterView pixels() const noexcept override { return {}; }

private:
    // Drawing without prepareScale still gets a graphics context.
    bool haveGraphics() noexcept
    {
        if (graphics_ == nullptr && GdipGetImageGraphicsContext(bitmap_, &graphics_) != Ok) graphics_ = nullptr;
        return graphics_ != nullptr;
    }

    GpBitmap* bitmap_;
    int width_;
    int height_;
    BitmapData lock_{};
    bool locked_ = false;
    bool columnsLost_ = false;
    ScaleStyle style_{};
    GpGraphics* graphics_ = nullptr;
    GpPen* pen_ = nullptr;
    GpSolidFill* bandBrush_ = nullptr;
    GpSolidFill* textBrush_ = nullptr;
    GpFont* font_ = nullptr;
};

}  // namespace

std::unique_ptr<PictureSurface> CreatePictureSurface(int width, int height, const ColumnStore*) noexcept
{
    // The columns are copied into the bitmap through lockColumns.
    if (width <= 0 || height <= 0) return nullptr;
    // GDI+ allocates the pixels (no caller memory, stride 0) and clears
    // them: a new picture is black. It fails when GDI+ was not started or the
    // picture does not fit in memory; then there is no picture.
    GpBitmap* bitmap = nullptr;
    if (GdipCreateBitmapFromScan0(width, height, 0, PixelFormat32bppRGB, nullptr, &bitmap) != Ok || bitmap == nullptr) {
        return nullptr;
    }
    try {
        return std::make_unique<GdiplusPictureSurface>(bitmap, width, height);
    } catch (...) {
        GdipDisposeImage(bitmap);
        return nullptr;
    }
}

PictureEncoder FindPictureEncoder(ImageFormat format) noexcept
{
    PictureEncoder encoder;
    encoder.format = format;
    UINT count = 0;
    UINT size = 0;
    GdipGetImageEncodersSize(&count, &size);
    if (size == 0) return encoder;
    // The list lives on the heap only while it is searched.
    auto* codecs = static_cast<ImageCodecInfo*>(std::malloc(size));
    if (codecs == nullptr) return encoder;
    GdipGetImageEncoders(count, size, codecs);
    const wchar_t* mime = MimeType(format);
    for (UINT i = 0; i < count; ++i) {
        // Exact, case-sensitive comparison: the first encoder of that type.
        if (codecs[i].MimeType != nullptr && std::wcscmp(codecs[i].MimeType, mime) == 0) {
            static_assert(sizeof codecs[i].Clsid == sizeof encoder.id);
            std::memcpy(encoder.id.data(), &codecs[i].Clsid, sizeof codecs[i].Clsid);
            encoder.found = true;
            break;
        }
    }
    std::free(codecs);
    return encoder;
}

bool FormatHolds(ImageFormat format, int width, int height)
{
    if (format == ImageFormat::jpeg) return JpegHolds(width, height);
    return width > 0 && height > 0;
}

}  // namespace quelvane
