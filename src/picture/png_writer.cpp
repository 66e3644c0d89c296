#include "picture/png_writer.h"

#include <cstdint>
#include <memory>
#include <new>

#include <png.h>

namespace quelvane {

namespace {

// libpng's default error handler prints before it jumps; the library writes
// no text anywhere, so these only jump back into EncodePng or stay silent.
[[noreturn]] void JumpOnError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp)
{
}

struct PngWriter {
    png_structp png = nullptr;
    png_infop info = nullptr;

    PngWriter() = default;
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;
    ~PngWriter() { png_destroy_write_struct(&png, &info); }
};

// Holds no object with a destructor of its own: a longjmp out of libpng
// lands here and must skip nothing that needs cleaning up.
bool EncodePng(PngWriter& writer, const RasterView& raster, png_bytep row, std::FILE* file)
{
    if (setjmp(png_jmpbuf(writer.png)) != 0) return false;

    png_init_io(writer.png, file);
    // libpng refuses pictures wider than a million pixels unless told otherwise.
    png_set_user_limits(writer.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    // Spectrograms are noise to zlib: its default effort (level 6, a filter
    // chosen row by row) spends five times the instructions of level 1
    // without filtering, whose files come out a fifth smaller still.
    png_set_compression_level(writer.png, 1);
    png_set_filter(writer.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(writer.png, writer.info, static_cast<png_uint_32>(raster.width),
                 static_cast<png_uint_32>(raster.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(writer.png, writer.info);
    for (int y = 0; y < raster.height; ++y) {
        RasterRowToRgb(raster, y, row);
        png_write_row(writer.png, row);
    }
    png_write_end(writer.png, nullptr);
    return true;
}

}  // namespace

bool WritePng(const RasterView& raster, std::FILE* file) noexcept
{
    if (raster.width <= 0 || raster.height <= 0 || file == nullptr) return false;
    const std::unique_ptr<png_byte[]> row(new (std::nothrow) png_byte[static_cast<size_t>(raster.width) * 3]);
    if (!row) return false;
    PngWriter writer;
    writer.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpOnError, IgnoreWarning);
    if (writer.png == nullptr) return false;
    writer.info = png_create_info_struct(writer.png);
    if (writer.info == nullptr) return false;
    // A small picture may still sit in the stream's buffer: a write error
    // shows once it goes out.
    return EncodePng(writer, raster, row.get(), file) && std::fflush(file) == 0 && std::ferror(file) == 0;
}

}  // namespace quelvane
