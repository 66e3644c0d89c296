// Pictures of long files: wider than one Cairo surface can be, and wider
// than a JPEG can hold. The long files are copies of a short one, end to end.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <jpeglib.h>

#include "entry/picture_call.h"
#include "test_support.h"

namespace quelvane {
namespace {

using testing::Fixture;
using testing::U16;

// 3 s of audio, 117 frames: 410 copies are about 20 minutes, 590 about 30.
std::filesystem::path Repeated(const std::filesystem::path& dir, int copies)
{
    std::ifstream in(Fixture("noise44_lp16.mp3"), std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto path = dir / ("long-" + std::to_string(copies) + ".mp3");
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < copies; ++i) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

struct JpegSize {
    unsigned width = 0;
    unsigned height = 0;
};

JpegSize ReadJpegSize(const std::filesystem::path& file)
{
    JpegSize size;
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (in == nullptr) return size;
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, in);
    if (jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK) size = {info.image_width, info.image_height};
    jpeg_destroy_decompress(&info);
    std::fclose(in);
    return size;
}

class LongFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = std::filesystem::temp_directory_path() / ("quelvane-long-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Draws `copies` of the short file, end to end, into `name`.
    PictureOutcome Draw(int copies, const std::string& name)
    {
        const std::u16string path = U16(Repeated(dir_, copies));
        const std::u16string out = U16(dir_ / name);
        PictureRequest request;
        request.path = path;
        request.outPath = out.c_str();
        return RunPicture(request);
    }

    std::filesystem::path dir_;
};

TEST_F(LongFile, TwentyMinutesMakeAJpegWiderThanOneCairoSurface)
{
    const PictureOutcome outcome = Draw(410, "wide.jpg");
    EXPECT_EQ(outcome.result(), 0);
    EXPECT_EQ(outcome.columns, 410u * 117u);
    ASSERT_TRUE(outcome.save.saved);
    const JpegSize size = ReadJpegSize(dir_ / "wide.jpg");
    EXPECT_EQ(size.width, 410u * 117u + 50u);
    EXPECT_EQ(size.height, 512u);
}

TEST_F(LongFile, ThirtyMinutesAreTooWideForJpegAndNothingIsWritten)
{
    const PictureOutcome outcome = Draw(590, "too-wide.jpg");
    // The save fails, under the name and under the fallback; the result is
    // the decoding's.
    EXPECT_EQ(outcome.result(), 0);
    EXPECT_GT(outcome.columns + 50, 65'500u);
    EXPECT_FALSE(outcome.save.saved);
    EXPECT_TRUE(outcome.save.tooWide);
    EXPECT_TRUE(outcome.save.usedFallback);
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) files.push_back(entry.path().filename());
    EXPECT_EQ(files, std::vector<std::filesystem::path>{"long-590.mp3"});
}

}  // namespace
}  // namespace quelvane
