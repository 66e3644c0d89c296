// The picture surface on Linux: the raster lives in the library's own buffer,
// and Cairo draws the strokes and the text into narrow strips of it. A
// spectrogram's columns are not copied at all: the surface reads them from
// the column store, and its own buffer holds only the last few of them and
// the scale band, where the drawing happens.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "picture/column_store.h"
#include "picture/label_font.h"
#include "picture/picture_file.h"
#include "picture/picture_surface.h"
#include "platform/utf16.h"

namespace quelvane {

namespace {

// Cairo refuses image surfaces wider than this; a picture may be far wider,
// so each drawing call lays Cairo surfaces only over the part it touches.
constexpr int maxStripWidth = 32'767;

// Text sizes are given in points; the picture counts 96 pixels to the inch.
constexpr double pixelsPerPoint = 96.0 / 72.0;

// The store's last columns that the surface's own buffer holds as well: the
// boundary line of the scale reaches two columns into the spectrogram.
constexpr int keptColumns = 8;

struct FreeDeleter {
    void operator()(uint32_t* pixels) const { std::free(pixels); }
};
struct CairoDeleter {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
    void operator()(cairo_scaled_font_t* font) const { cairo_scaled_font_destroy(font); }
    void operator()(cairo_font_options_t* options) const { cairo_font_options_destroy(options); }
};
template <class T>
using CairoPtr = std::unique_ptr<T, CairoDeleter>;

void SetSourceColour(cairo_t* cr, uint32_t argb)
{
    cairo_set_source_rgb(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0);
}

using PixelBuffer = std::unique_ptr<uint32_t, FreeDeleter>;

// A black buffer of `count` pixels; null when it cannot be had.
PixelBuffer AllocatePixels(size_t count) noexcept
{
    if (count > std::numeric_limits<size_t>::max() / sizeof(uint32_t)) return nullptr;
    // calloc hands back the black picture: every pixel 0.
    return PixelBuffer(static_cast<uint32_t*>(std::calloc(count, sizeof(uint32_t))));
}


// The buffer holds columns origin_ to width_ - 1 in rows of width_ - origin_
// words; columns below origin_ are read from shown_, the store.
class CairoPictureSurface final : public PictureSurface {
public:
    CairoPictureSurface(PixelBuffer pixels, int width, int height, int origin, const ColumnStore* shown)
        : pixels_(std::move(pixels)), width_(width), height_(height), origin_(origin), shown_(shown)
    {
    }

    int width() const noexcept override { return width_; }
    int height() const noexcept override { return height_; }

    LockedColumns lockColumns(int count) noexcept override
    {
        if (count <= 0 || count > width_ || !holdAllColumns()) return {};
        return {pixels_.get(), static_cast<size_t>(width_)};
    }

    void unlockColumns() noexcept override {}

    void fillRectangle(int x, int y, int width, int height, uint32_t argb) noexcept override
    {
        const int left = std::max(x, 0);
        const int top = std::max(y, 0);
        const int right = static_cast<int>(std::min<int64_t>(int64_t{x} + width, width_));
        const int bottom = static_cast<int>(std::min<int64_t>(int64_t{y} + height, height_));
        if (left >= right || top >= bottom) return;
        if (left < origin_ && !holdAllColumns()) return;
        const uint32_t colour = argb & 0x00FF'FFFF;
        for (int row = top; row < bottom; ++row) {
            uint32_t* line = rowStart(row) - origin_;
            std::fill(line + left, line + right, colour);
        }
    }

    void drawLine(int x0, int y0, int x1, int y1, uint32_t argb, float penWidth) noexcept override
    {
        if (!(penWidth > 0.0f && penWidth < 1000.0f)) return;
        const int reach = static_cast<int>(std::ceil(penWidth / 2.0f)) + 1;
        DrawInStrips(int64_t{std::min(x0, x1)} - reach, int64_t{std::max(x0, x1)} + reach, [&](cairo_t* cr, int left) {
            // Axis-aligned strokes of whole-pixel width cover whole pixels;
            // without antialiasing their colour is exact up to the edge.
            cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
            cairo_set_line_width(cr, penWidth);
            SetSourceColour(cr, argb);
            cairo_move_to(cr, x0 - left, y0);
            cairo_line_to(cr, x1 - left, y1);
            cairo_stroke(cr);
        });
    }

    bool selectLabelFont(std::u16string_view family, float emSizePoints) noexcept override
    {
        labelFont_.reset();
        const LabelFace* face = FindLabelFace(family);
        if (face == nullptr) return false;

        const double pixels = emSizePoints * pixelsPerPoint;
        cairo_matrix_t fontMatrix;
        cairo_matrix_init_scale(&fontMatrix, pixels, pixels);
        cairo_matrix_t identity;
        cairo_matrix_init_identity(&identity);
        const CairoPtr<cairo_font_options_t> options(cairo_font_options_create());
        cairo_font_options_set_antialias(options.get(), CAIRO_ANTIALIAS_GRAY);
        // Unhinted advances keep the labels at the face's true widths.
        cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
        CairoPtr<cairo_scaled_font_t> font(cairo_scaled_font_create(face->face, &fontMatrix, &identity, options.get()));
        if (cairo_scaled_font_status(font.get()) != CAIRO_STATUS_SUCCESS) return false;
        labelFont_ = std::move(font);
        return true;
    }

    void drawLabel(std::u16string_view text, float x, float y, uint32_t argb) noexcept override
    {
        if (!labelFont_) return;
        std::optional<std::string> utf8;
        try {
            utf8 = Utf16ToUtf8(text);
        } catch (...) {
            return;
        }
        if (!utf8 || utf8->empty()) return;

        cairo_font_extents_t font;
        cairo_scaled_font_extents(labelFont_.get(), &font);
        cairo_text_extents_t ink;
        cairo_scaled_font_text_extents(labelFont_.get(), utf8->c_str(), &ink);
        const double baseline = y + font.ascent;
        const auto left = static_cast<int64_t>(std::floor(x + ink.x_bearing)) - 2;
        const auto right = static_cast<int64_t>(std::ceil(x + ink.x_bearing + ink.width)) + 2;
        DrawInStrips(left, right, [&](cairo_t* cr, int stripLeft) {
            cairo_set_scaled_font(cr, labelFont_.get());
            SetSourceColour(cr, argb);
            cairo_move_to(cr, x - stripLeft, baseline);
            cairo_show_text(cr, utf8->c_str());
        });
    }

    bool save(std::u16string_view name, ImageFormat format) noexcept override
    {
        return WritePictureFile(pixels(), name, format);
    }

    RasterView pixels() const noexcept override
    {
        RasterView view{pixels_.get(), width_, height_, rowWords()};
        if (origin_ > 0) {
            view.origin = origin_;
            view.columns = shown_->data()->data();
        }
        return view;
    }

    bool showsColumnsOf(const ColumnStore& store) const noexcept override { return &store == shown_; }

private:
    size_t rowWords() const noexcept { return static_cast<size_t>(width_ - origin_); }
    uint32_t* rowStart(int row) const noexcept { return pixels_.get() + static_cast<size_t>(row) * rowWords(); }

    // Takes every column into the buffer, for a drawing that reaches into
    // the columns read from the store. False, with nothing changed, when the
    // memory cannot be had.
    bool holdAllColumns() noexcept
    {
        if (origin_ == 0) return true;
        const auto width = static_cast<size_t>(width_);
        PixelBuffer all = AllocatePixels(width * static_cast<size_t>(height_));
        if (!all) return false;
        shown_->copyToRows(0, static_cast<size_t>(origin_), all.get(), width);
        for (int row = 0; row < height_; ++row) {
            std::copy_n(rowStart(row), rowWords(), all.get() + static_cast<size_t>(row) * width + origin_);
        }
        pixels_ = std::move(all);
        origin_ = 0;
        return true;
    }

    // Runs `draw` once for every strip of at most maxStripWidth columns
    // between `left` and `right` inside the picture, with a Cairo context
    // whose x = 0 is the strip's first column. Cairo draws on an RGB24
    // surface laid over the raster itself: same pixel layout, the buffer's
    // row pitch.
    template <class Draw>
    void DrawInStrips(int64_t left, int64_t right, Draw draw) noexcept
    {
        const int first = static_cast<int>(std::clamp<int64_t>(left, 0, width_));
        const int end = static_cast<int>(std::clamp<int64_t>(right, 0, width_));
        if (first >= end) return;
        if (first < origin_ && !holdAllColumns()) return;
        const int stride = static_cast<int>(rowWords() * sizeof(uint32_t));
        for (int stripLeft = first; stripLeft < end; stripLeft += maxStripWidth) {
            const int stripWidth = std::min(maxStripWidth, end - stripLeft);
            auto* data = reinterpret_cast<unsigned char*>(pixels_.get() + (stripLeft - origin_));
            const CairoPtr<cairo_surface_t> strip(
                cairo_image_surface_create_for_data(data, CAIRO_FORMAT_RGB24, stripWidth, height_, stride));
            if (cairo_surface_status(strip.get()) != CAIRO_STATUS_SUCCESS) return;
            const CairoPtr<cairo_t> cr(cairo_create(strip.get()));
            if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return;
            draw(cr.get(), stripLeft);
            cairo_surface_flush(strip.get());
        }
    }

    PixelBuffer pixels_;
    int width_;
    int height_;
    int origin_;
    const ColumnStore* shown_;
    CairoPtr<cairo_scaled_font_t> labelFont_;
};

}  // namespace

std::unique_ptr<PictureSurface> CreatePictureSurface(int width, int height, const ColumnStore* columns) noexcept
{
    if (width <= 0 || height <= 0) return nullptr;
    // Cairo's row stride is an int of bytes.
    if (width > std::numeric_limits<int>::max() / static_cast<int>(sizeof(uint32_t))) return nullptr;

    // The store's columns stay where they are but for the last few, which
    // the buffer takes along with the rest of the picture.
    const bool showStore = columns != nullptr && columns->size() > 0 && height == columnHeight &&
                           columns->size() <= static_cast<size_t>(width);
    const int stored = showStore ? static_cast<int>(columns->size()) : 0;
    const int origin = std::max(stored - keptColumns, 0);
    const auto rowWords = static_cast<size_t>(width - origin);
    PixelBuffer pixels = AllocatePixels(rowWords * static_cast<size_t>(height));
    if (!pixels) return nullptr;
    if (showStore) {
        columns->copyToRows(static_cast<size_t>(origin), static_cast<size_t>(stored), pixels.get(), rowWords);
    }
    try {
        return std::make_unique<CairoPictureSurface>(std::move(pixels), width, height, origin,
                                                     showStore ? columns : nullptr);
    } catch (...) {
        return nullptr;
    }
}

PictureEncoder FindPictureEncoder(ImageFormat format) noexcept
{
    // libjpeg and libpng are linked in: there is nothing to look up.
    return PictureEncoder{format, true, {}};
}

}  // namespace quelvane
