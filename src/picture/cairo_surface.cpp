// The picture surface on Linux: the raster lives in the library's own buffer,
// and Cairo draws the strokes and the text into narrow strips of it.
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

#include "picture/label_font.h"
#include "picture/picture_file.h"
#include "picture/picture_surface.h"
#include "platform/huge_pages.h"
#include "platform/utf16.h"

namespace quelvane {

namespace {

// Cairo refuses image surfaces wider than this; a picture may be far wider,
// so each drawing call lays Cairo surfaces only over the part it touches.
constexpr int maxStripWidth = 32'767;

// Text sizes are given in points; the picture counts 96 pixels to the inch.
constexpr double pixelsPerPoint = 96.0 / 72.0;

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

class CairoPictureSurface final : public PictureSurface {
public:
    CairoPictureSurface(std::unique_ptr<uint32_t, FreeDeleter> pixels, int width, int height)
        : pixels_(std::move(pixels)), width_(width), height_(height)
    {
    }

    int width() const noexcept override { return width_; }
    int height() const noexcept override { return height_; }

    LockedColumns lockColumns(int count) noexcept override
    {
        if (count <= 0 || count > width_) return {};
        return {pixels_.get(), static_cast<size_t>(width_)};
    }

    void unlockColumns() noexcept override {}

    void fillRectangle(int x, int y, int width, int height, uint32_t argb) noexcept override
    {
        const int left = std::max(x, 0);
        const int top = std::max(y, 0);
        const int right = static_cast<int>(std::min<int64_t>(int64_t{x} + width, width_));
        const int bottom = static_cast<int>(std::min<int64_t>(int64_t{y} + height, height_));
        const uint32_t colour = argb & 0x00FF'FFFF;
        for (int row = top; row < bottom; ++row) {
            uint32_t* line = pixels_.get() + static_cast<size_t>(row) * static_cast<size_t>(width_);
            if (left < right) std::fill(line + left, line + right, colour);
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
        return {pixels_.get(), width_, height_, static_cast<size_t>(width_)};
    }

private:
    // Runs `draw` once for every strip of at most maxStripWidth columns
    // between `left` and `right` inside the picture, with a Cairo context
    // whose x = 0 is the strip's first column. Cairo draws on an RGB24
    // surface laid over the raster itself: same pixel layout, the picture's
    // row pitch.
    template <class Draw>
    void DrawInStrips(int64_t left, int64_t right, Draw draw) noexcept
    {
        const int first = static_cast<int>(std::clamp<int64_t>(left, 0, width_));
        const int end = static_cast<int>(std::clamp<int64_t>(right, 0, width_));
        const int stride = width_ * static_cast<int>(sizeof(uint32_t));
        for (int stripLeft = first; stripLeft < end; stripLeft += maxStripWidth) {
            const int stripWidth = std::min(maxStripWidth, end - stripLeft);
            auto* data = reinterpret_cast<unsigned char*>(pixels_.get() + stripLeft);
            const CairoPtr<cairo_surface_t> strip(
                cairo_image_surface_create_for_data(data, CAIRO_FORMAT_RGB24, stripWidth, height_, stride));
            if (cairo_surface_status(strip.get()) != CAIRO_STATUS_SUCCESS) return;
            const CairoPtr<cairo_t> cr(cairo_create(strip.get()));
            if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return;
            draw(cr.get(), stripLeft);
            cairo_surface_flush(strip.get());
        }
    }

    std::unique_ptr<uint32_t, FreeDeleter> pixels_;
    int width_;
    int height_;
    CairoPtr<cairo_scaled_font_t> labelFont_;
};

}  // namespace

std::unique_ptr<PictureSurface> CreatePictureSurface(int width, int height) noexcept
{
    if (width <= 0 || height <= 0) return nullptr;
    // Cairo's row stride is an int of bytes.
    if (width > std::numeric_limits<int>::max() / static_cast<int>(sizeof(uint32_t))) return nullptr;
    const auto count = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (count > std::numeric_limits<size_t>::max() / sizeof(uint32_t)) return nullptr;
    // calloc hands back the black picture: every pixel 0.
    std::unique_ptr<uint32_t, FreeDeleter> pixels(static_cast<uint32_t*>(std::calloc(count, sizeof(uint32_t))));
    if (!pixels) return nullptr;
    AdviseHugePages(pixels.get(), count * sizeof(uint32_t));
    try {
        return std::make_unique<CairoPictureSurface>(std::move(pixels), width, height);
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
