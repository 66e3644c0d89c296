/*
 * Tests the JPEG and PNG writers on their own: each writer takes a raster view and an open stdio
 * file and answers with a bool. The pictures are one-row gradients written through WriteTo into a
 * scratch directory and read back with the test decoders. The tests cover the widest picture each
 * format takes, write errors and empty rasters.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "picture/jpeg_writer.h"
#include "picture/png_writer.h"
#include "picture_test_support.h"

namespace quelvane {
namespace {

using testing::DecodeJpeg;
using testing::DecodePng;
using testing::ScratchDirectory;

struct OneRow {
    std::vector<uint32_t> pixels;
    // A picture one pixel high whose width is the vector's length, viewing the vector's own
    // storage, so the OneRow must outlive the view.
    RasterView view() const { return {pixels.data(), static_cast<int>(pixels.size()), 1, pixels.size()}; }
};

OneRow Gradient(size_t width)
{
    OneRow row{std::vector<uint32_t>(width)};
    // The product, cut to its low 24 bits, gives neighbouring pixels unlike colours with a zero
    // top byte, so they compare equal to the 0xRRGGBB values the decoders return.
    for (size_t x = 0; x < width; ++x) row.pixels[x] = static_cast<uint32_t>(x * 2654435761u) & 0xFF'FFFF;
    return row;
}

bool WriteTo(const std::filesystem::path& path, bool (*write)(const RasterView&, std::FILE*), const RasterView& raster)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = write(raster, file);
    // fclose flushes buffered output, so a failure there counts as a failed write even when the
    // writer itself reported success.
    return std::fclose(file) == 0 && written;
}

TEST(WritePng, TakesPicturesWiderThanAMillionPixels)
{
    const ScratchDirectory dir;
    // One pixel more than a million, so a width limit of a million pixels anywhere between writer
    // and decoder would fail here.
    const OneRow row = Gradient(1'000'001);
    ASSERT_TRUE(WriteTo(dir / "wide.png", WritePng, row.view()));
    const auto decoded = DecodePng(dir / "wide.png");
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->width, 1'000'001);
    ASSERT_EQ(decoded->height, 1);
    // Samples both ends, the second pixel and one past 65,535, where a 16-bit width or offset
    // would wrap.
    for (size_t x : {size_t{0}, size_t{1}, size_t{65'536}, size_t{1'000'000}}) {
        EXPECT_EQ(decoded->at(static_cast<int>(x), 0), row.pixels[x]) << x;
    }
}

TEST(WriteJpeg, StopsAtTheWidestJpeg)
{
    const ScratchDirectory dir;
    const OneRow widest = Gradient(65'500);
    ASSERT_TRUE(WriteTo(dir / "widest.jpg", WriteJpeg, widest.view()));
    const auto decoded = DecodeJpeg(dir / "widest.jpg");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 65'500);

    const OneRow tooWide = Gradient(65'501);
    EXPECT_FALSE(WriteTo(dir / "too-wide.jpg", WriteJpeg, tooWide.view()));
    // fopen has already created the file, so a size of zero shows the writer refused before
    // writing a single byte.
    EXPECT_EQ(std::filesystem::file_size(dir / "too-wide.jpg"), 0u);
}

TEST(ImageWriters, AWriteErrorIsAFailure)
{
    const struct {
        const char* name;
        bool (*write)(const RasterView&, std::FILE*);
    } writers[] = {{"JPEG", WriteJpeg}, {"PNG", WritePng}};
    const OneRow row = Gradient(4'000);
    for (const auto& writer : writers) {
        // Every write to /dev/full fails, so each writer must pass that error up rather than
        // report success.
        std::FILE* full = std::fopen("/dev/full", "wb");
        if (full == nullptr) GTEST_SKIP() << "no /dev/full here";
        EXPECT_FALSE(writer.write(row.view(), full)) << writer.name;
        std::fclose(full);
    }
}

TEST(ImageWriters, RefuseAnEmptyPicture)
{
    const ScratchDirectory dir;
    // A value-initialised view: null pixels and zero sizes, which both writers must refuse.
    const RasterView empty{};
    EXPECT_FALSE(WriteTo(dir / "empty.jpg", WriteJpeg, empty));
    EXPECT_FALSE(WriteTo(dir / "empty.png", WritePng, empty));
}

}  // namespace
}  // namespace quelvane
