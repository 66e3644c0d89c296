// Eight threads calling both exports at once, each on a file of its own,
// get exactly what the same calls made one after another get: equal
// reports, pixel-equal pictures and byte-equal JPEG files. The threads go
// first, so that they also meet the first lookup of the label face.
#include "quelvane.h"

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <barrier>
#include <thread>
#include <vector>

#include "entry/picture_call.h"
#include "reliability_support.h"

namespace quelvane {
namespace {

using namespace testing;

constexpr const char* inputs[] = {
    "noise44_lp16.mp3", "music48_lp20.mp3", "noise22_mpeg2.mp3", "noise11_mpeg25.mp3",
    "noise44_l2.mp2",   "sine48_l2_mono.mp2", "tagged_junk.mp3", "layer2_then_3.mp3",
};
constexpr size_t threadCount = std::size(inputs);

struct Outcome {
    int32_t cutoffResult = -1;
    std::array<int32_t, 19> report{};
    int32_t jpegResult = -1;
    std::string jpeg;
    int32_t pngResult = -1;
    std::vector<uint32_t> pixels;
    int width = 0;
};

std::vector<uint32_t> ReadPngPixels(const fs::path& file, int& width)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return {};
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint32_t> pixels(size_t(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    width = int(image.width);
    return pixels;
}

// Every call of one file, in the folder `out`.
Outcome CallsOn(size_t index, const fs::path& out)
{
    const std::u16string input = U16(Fixture(inputs[index]));
    Outcome outcome;
    outcome.cutoffResult = Quelvane(input.c_str(), outcome.report.data());
    const fs::path jpeg = out / (std::to_string(index) + ".jpg");
    // A window from frame 5 on, at most 80 columns wide.
    outcome.jpegResult = DarwFreqPicture(input.c_str(), U16(jpeg).c_str(), 5, 80);
    outcome.jpeg = ReadBytes(jpeg);

    const std::u16string png = U16(out / (std::to_string(index) + ".png"));
    PictureRequest request;
    request.path = input;
    request.outPath = png.c_str();
    request.format = ImageFormat::png;
    outcome.pngResult = RunPicture(request).result();
    outcome.pixels = ReadPngPixels(out / (std::to_string(index) + ".png"), outcome.width);
    return outcome;
}

TEST(ConcurrentCalls, GiveExactlyTheResultsOfSerialCalls)
{
    const Scratch concurrentFolder;
    const Scratch serialFolder;
    constexpr int rounds = 2;

    std::vector<std::vector<Outcome>> concurrent(rounds, std::vector<Outcome>(threadCount));
    std::barrier start(static_cast<std::ptrdiff_t>(threadCount));
    std::vector<std::thread> threads;
    for (size_t t = 0; t < threadCount; ++t) {
        fs::create_directory(concurrentFolder / std::to_string(t));
        threads.emplace_back([&, t] {
            for (int round = 0; round < rounds; ++round) {
                // All threads begin each round together; each works on the
                // next file of the list, so neighbouring calls differ.
                start.arrive_and_wait();
                const size_t index = (t + round) % threadCount;
                concurrent[round][index] = CallsOn(index, concurrentFolder.path() / std::to_string(t));
            }
        });
    }
    for (std::thread& thread : threads) thread.join();

    for (size_t index = 0; index < threadCount; ++index) {
        const Outcome serial = CallsOn(index, serialFolder.path());
        ASSERT_FALSE(serial.jpeg.empty()) << inputs[index];
        ASSERT_FALSE(serial.pixels.empty()) << inputs[index];
        for (int round = 0; round < rounds; ++round) {
            const Outcome& parallel = concurrent[round][index];
            EXPECT_EQ(parallel.cutoffResult, serial.cutoffResult) << inputs[index];
            EXPECT_EQ(parallel.report, serial.report) << inputs[index];
            EXPECT_EQ(parallel.jpegResult, serial.jpegResult) << inputs[index];
            EXPECT_TRUE(parallel.jpeg == serial.jpeg) << inputs[index] << ": JPEG files differ";
            EXPECT_EQ(parallel.pngResult, serial.pngResult) << inputs[index];
            EXPECT_EQ(parallel.width, serial.width) << inputs[index];
            EXPECT_TRUE(parallel.pixels == serial.pixels) << inputs[index] << ": pictures differ";
        }
    }
}

}  // namespace
}  // namespace quelvane
