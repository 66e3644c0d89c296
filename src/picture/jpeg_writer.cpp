#include "picture/jpeg_writer.h"

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstddef>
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

// A 0x00RRGGBB word lies in memory as blue, green, red and a spare byte on
// a little-endian machine, and as the spare byte, red, green and blue on a
// big-endian one: libjpeg-turbo reads either layout as it stands, so the
// raster's rows go to the encoder without being repacked.
constexpr J_COLOR_SPACE rasterColourSpace = std::endian::native == std::endian::little ? JCS_EXT_BGRX : JCS_EXT_XRGB;

// Rows handed to the encoder per call: the height of one band of 4:2:0
// blocks, which the encoder gathers before it transforms them.
constexpr int rowsPerCall = 16;

// Holds no object with a destructor of its own: a longjmp out of libjpeg
// lands here and must skip nothing that needs cleaning up. The compressor
// and `band`, room for rowsPerCall rows where the raster keeps columns
// column by column, belong to the caller.
bool EncodeJpeg(JpegCompressor& jpeg, const RasterView& raster, uint32_t* band, std::FILE* file)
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
    jpeg.info.input_components = 4;
    jpeg.info.in_color_space = rasterColourSpace;
    // The defaults are quality 75 with 4:2:0 chroma and the exact integer
    // DCT; the quality is repeated here only to make it explicit.
    jpeg_set_defaults(&jpeg.info);
    jpeg_set_quality(&jpeg.info, 75, TRUE);
    jpeg_start_compress(&jpeg.info, TRUE);
    while (jpeg.info.next_scanline < jpeg.info.image_height) {
        // The encoder only reads the rows; its interface takes them as
        // writable pointers all the same.
        JSAMPROW rows[rowsPerCall];
        const JDIMENSION first = jpeg.info.next_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(rowsPerCall, jpeg.info.image_height - first);
        if (band != nullptr) CopyRows(raster, static_cast<int>(first), static_cast<int>(count), band);
        for (JDIMENSION i = 0; i < count; ++i) {
            const uint32_t* row = band != nullptr ? band + static_cast<size_t>(i) * static_cast<size_t>(raster.width)
                                                  : raster.first + static_cast<size_t>(first + i) * raster.pitch;
            rows[i] = const_cast<JSAMPROW>(reinterpret_cast<const JSAMPLE*>(row));
        }
        jpeg_write_scanlines(&jpeg.info, rows, count);
    }
    // Flushes the destination and checks the stream for write errors.
    jpeg_finish_compress(&jpeg.info);
    return true;
}

}  // namespace

bool WriteJpeg(const RasterView& raster, std::FILE* file) noexcept
{
    if (!JpegHolds(raster.width, raster.height) || file == nullptr) return false;
    // Rows of a raster that keeps columns column by column are gathered a
    // band at a time; the others go to the encoder where they lie.
    std::unique_ptr<uint32_t[]> band;
    if (raster.origin > 0) {
        band.reset(new (std::nothrow) uint32_t[static_cast<size_t>(raster.width) * rowsPerCall]);
        if (!band) return false;
    }
    JpegCompressor jpeg;
    return EncodeJpeg(jpeg, raster, band.get(), file);
}

}  // namespace quelvane
