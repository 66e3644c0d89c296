#include "picture/jpeg_writer.h"

#include <csetjmp>
#include <cstdint>
#include <memory>
#include <new>

#include <jpeglib.h>

namespace quelvane {

namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return:
// it jumps back into EncodeJpeg, which then reports failure.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void JumpOnError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

// The library writes no text anywhere, so libjpeg's warnings go unprinted.
void IgnoreMessage(j_common_ptr)
{
}

struct JpegCompressor {
    jpeg_compress_struct info{};
    JpegErrors errors{};
    bool created = false;

    JpegCompressor() = default;
    JpegCompressor(const JpegCompressor&) = delete;
    JpegCompressor& operator=(const JpegCompressor&) = delete;
    ~JpegCompressor()
    {
        // Frees every pool the encoder allocated, also after an error.
        if (created) jpeg_destroy_compress(&info);
    }
};

// Holds no object with a destructor of its own: a longjmp out of libjpeg
// lands here and must skip nothing that needs cleaning up. The compressor
// and the row buffer belong to the caller.
bool EncodeJpeg(JpegCompressor& jpeg, const RasterView& raster, JSAMPLE* row, std::FILE* file)
{
    jpeg.info.err = jpeg_std_error(&jpeg.errors.manager);
    jpeg.errors.manager.error_exit = JumpOnError;
    jpeg.errors.manager.output_message = IgnoreMessage;
    if (setjmp(jpeg.errors.jump) != 0) return false;

    jpeg_create_compress(&jpeg.info);
    jpeg.created = true;
    jpeg_stdio_dest(&jpeg.info, file);
    jpeg.info.image_width = static_cast<JDIMENSION>(raster.width);
    jpeg.info.image_height = static_cast<JDIMENSION>(raster.height);
    jpeg.info.input_components = 3;
    jpeg.info.in_color_space = JCS_RGB;
    // The defaults are quality 75 with 4:2:0 chroma and the exact integer
    // DCT; the quality is repeated here only to make it explicit.
    jpeg_set_defaults(&jpeg.info);
    jpeg_set_quality(&jpeg.info, 75, TRUE);
    jpeg_start_compress(&jpeg.info, TRUE);
    for (int y = 0; y < raster.height; ++y) {
        RasterRowToRgb(raster, y, row);
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&jpeg.info, rows, 1);
    }
    // Flushes the destination and checks the stream for write errors.
    jpeg_finish_compress(&jpeg.info);
    return true;
}

}  // namespace

bool WriteJpeg(const RasterView& raster, std::FILE* file) noexcept
{
    if (!JpegHolds(raster.width, raster.height) || file == nullptr) return false;
    const std::unique_ptr<JSAMPLE[]> row(new (std::nothrow) JSAMPLE[static_cast<size_t>(raster.width) * 3]);
    if (!row) return false;
    JpegCompressor jpeg;
    return EncodeJpeg(jpeg, raster, row.get(), file);
}

}  // namespace quelvane
