// The frame window of a spectrogram on a real file: which frames become
// columns, where decoding stops, and the call's result.
#include "entry/picture_call.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "test_support.h"

namespace quelvane {
namespace {

using testing::Fixture;
using testing::U16;

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, row by row

    uint32_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

Picture ReadPng(const std::filesystem::path& file)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Picture picture;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return picture;
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint32_t> pixels(size_t(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return picture;
    for (uint32_t& p : pixels) p &= 0x00FFFFFF;
    picture.width = int(image.width);
    picture.height = int(image.height);
    picture.pixels = std::move(pixels);
    return picture;
}

class PictureWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ =
            std::filesystem::temp_directory_path() / ("quelvane-window-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    struct Drawn {
        PictureOutcome outcome;
        Picture picture;
    };

    // Draws `source` as a PNG named `name` in the test's folder.
    Drawn Draw(const std::string& source, uint32_t firstFrame, int32_t maxColumns, const std::string& name = "p.png")
    {
        const std::u16string path = U16(Fixture(source));
        const std::u16string out = U16(dir_ / name);
        PictureRequest request;
        request.path = path;
        request.outPath = out.c_str();
        request.firstFrame = firstFrame;
        request.maxColumns = maxColumns;
        request.format = ImageFormat::png;
        Drawn drawn;
        drawn.outcome = RunPicture(request);
        drawn.picture = ReadPng(dir_ / name);
        return drawn;
    }

    std::filesystem::path dir_;
};

constexpr int32_t framesOfNoise = 117;  // noise44_lp16.mp3: 3 s, with the encoder's information frame

TEST_F(PictureWindow, RowsOfTheWindowTable)
{
    struct Case {
        uint32_t firstFrame;
        int32_t maxColumns;
        size_t columns;
        int32_t framesDecoded;
    };
    const Case cases[] = {
        {0, 0, framesOfNoise, framesOfNoise},  // every frame, to the end
        {1, 0, framesOfNoise, framesOfNoise},
        {100, 0, framesOfNoise - 99, framesOfNoise},  // frames 100 to the end
        {10, 3, 3, 12},                               // frames 10 to 12, then stop
        {1, 1000, framesOfNoise, framesOfNoise},      // a limit beyond the input
        {framesOfNoise + 1, 5, 0, framesOfNoise},     // beyond the last frame
        {0x80000000u, 5, 0, framesOfNoise},           // 2^31 and above never start
        {4294967295u, 0, 0, framesOfNoise},
        {1, -1, 0, 1},  // negative: stop after one frame
        {50, -7, 0, 1},
    };
    for (const Case& c : cases) {
        const Drawn drawn = Draw("noise44_lp16.mp3", c.firstFrame, c.maxColumns);
        SCOPED_TRACE(::testing::Message() << "firstFrame " << c.firstFrame << ", maxColumns " << c.maxColumns);
        EXPECT_EQ(drawn.outcome.result(), 0);
        EXPECT_EQ(drawn.outcome.columns, c.columns);
        EXPECT_EQ(drawn.outcome.frameCount, c.framesDecoded);
        EXPECT_TRUE(drawn.outcome.save.saved);
        EXPECT_EQ(drawn.picture.width, int(c.columns) + 50);
        EXPECT_EQ(drawn.picture.height, 512);
    }
}

TEST_F(PictureWindow, ColumnsAreTheWindowsFramesInOrder)
{
    const Drawn all = Draw("noise44_lp16.mp3", 0, 0, "all.png");
    const Drawn first1 = Draw("noise44_lp16.mp3", 1, 0, "first1.png");
    const Drawn window = Draw("noise44_lp16.mp3", 10, 3, "window.png");
    ASSERT_EQ(all.picture.width, framesOfNoise + 50);
    EXPECT_EQ(first1.picture.pixels, all.picture.pixels);
    ASSERT_EQ(window.picture.width, 53);
    // Column x of the window is frame 10 + x, that is column 9 + x of the
    // whole picture. The last column lies under the boundary line.
    for (int x = 0; x < 2; ++x)
        for (int y = 0; y < 512; ++y) ASSERT_EQ(window.picture.at(x, y), all.picture.at(9 + x, y)) << x << "," << y;
}

TEST_F(PictureWindow, NothingIsDrawnForWhatCannotBeOpened)
{
    for (const std::string& missing : {std::string("missing.mp3"), std::string("")}) {
        PictureRequest request;
        const std::u16string path = missing.empty() ? u"" : U16(Fixture(missing));
        const std::u16string out = U16(dir_);
        request.path = path;
        request.outPath = out.c_str();
        const PictureOutcome outcome = RunPicture(request);
        EXPECT_EQ(outcome.result(), 1);
        EXPECT_FALSE(outcome.opened);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

TEST_F(PictureWindow, AFileWithoutFramesGivesTheScaleBandAlone)
{
    const Drawn drawn = Draw("text.txt", 0, 0);
    EXPECT_EQ(drawn.outcome.result(), 0);
    EXPECT_EQ(drawn.outcome.columns, 0u);
    EXPECT_EQ(drawn.picture.width, 50);
    EXPECT_EQ(drawn.picture.at(20, 300), 0x1E0064u);
}

}  // namespace
}  // namespace quelvane
