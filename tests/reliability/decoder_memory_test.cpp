// The decoder runs out of memory part-way through a file, seen through the
// picture export: the call fails, yet the picture of the frames decoded
// before is saved. This program replaces calloc: when armed, it refuses the
// decoder's first Layer III allocation (the overlap buffer of 2 x 32 x 18
// samples), which the decoder makes when the first Layer III frame arrives,
// here after the Layer II frames at the start of the file.
#include "quelvane.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "refuse_layer3_buffer.h"
#include "reliability_support.h"

namespace quelvane {
namespace {

using namespace testing;

// The Layer II frames alone, the same frames as those before the failure.
std::string LayerTwoPicture(const Scratch& scratch, uint32_t firstFrame, int32_t maxColumns)
{
    const fs::path out = scratch / "layer2.jpg";
    EXPECT_EQ(DarwFreqPicture(U16(Fixture("noise44_l2.mp2")).c_str(), U16(out).c_str(), firstFrame, maxColumns), 0);
    return ReadBytes(out);
}

struct WindowCase {
    uint32_t firstFrame;
    int32_t maxColumns;
};

void PrintTo(const WindowCase& c, std::ostream* out)
{
    *out << "firstFrame " << c.firstFrame << ", maxColumns " << c.maxColumns;
}

class DecoderOutOfMemory : public ::testing::TestWithParam<WindowCase> {};

// The window reaches past the failure: the picture holds the columns
// gathered before it, exactly as a picture of the Layer II frames alone.
TEST_P(DecoderOutOfMemory, ThePictureOfTheFramesBeforeIsSavedAndTheCallFails)
{
    const WindowCase window = GetParam();
    const Scratch scratch;
    const fs::path out = scratch / "picture.jpg";
    int32_t result = -1;
    {
        RefusingLayer3Buffer refusing;
        result = DarwFreqPicture(U16(Fixture("layer2_then_3.mp3")).c_str(), U16(out).c_str(), window.firstFrame,
                                 window.maxColumns);
    }
    EXPECT_EQ(result, 1);
    const std::string picture = ReadBytes(out);
    ASSERT_FALSE(picture.empty());
    EXPECT_EQ(picture, LayerTwoPicture(scratch, window.firstFrame, window.maxColumns));
}

INSTANTIATE_TEST_SUITE_P(Windows, DecoderOutOfMemory,
                         ::testing::Values(WindowCase{0, 0}, WindowCase{31, 0}, WindowCase{100, 100000}));

// When saving fails too, the result is still the decoding's: 1. The picture
// goes to the fallback name next to the input, and the full device stays
// a device.
TEST(DecoderOutOfMemory, AFailedSaveDoesNotHideTheFailedDecoding)
{
    if (!IsCharacterDevice("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    const Scratch scratch;
    const fs::path input = scratch / "song.mp3";
    fs::copy_file(Fixture("layer2_then_3.mp3"), input);
    int32_t result = -1;
    {
        RefusingLayer3Buffer refusing;
        result = DarwFreqPicture(U16(input).c_str(), u"/dev/full", 0, 0);
    }
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(IsCharacterDevice("/dev/full"));
    EXPECT_EQ(scratch.entries(), (std::set<std::string>{"song.mp3", "song.jpg"}));
    EXPECT_EQ(ReadBytes(scratch / "song.jpg"), LayerTwoPicture(scratch, 0, 0));
}

// Nothing of a failed call stays behind: the next calls, with memory,
// decode the same file in full.
TEST(DecoderOutOfMemory, TheNextCallsDecodeInFull)
{
    const Scratch scratch;
    const std::u16string input = U16(Fixture("layer2_then_3.mp3"));
    const std::u16string out = U16(scratch / "picture.jpg");
    std::array<int32_t, 19> failed{};
    std::array<int32_t, 19> whole{};
    {
        RefusingLayer3Buffer refusing;
        ASSERT_EQ(Quelvane(input.c_str(), failed.data()), 1);
        ASSERT_EQ(DarwFreqPicture(input.c_str(), out.c_str(), 0, 0), 1);
    }
    EXPECT_EQ(Quelvane(input.c_str(), whole.data()), 0);
    EXPECT_GT(whole[0], failed[0]);
    EXPECT_EQ(DarwFreqPicture(input.c_str(), out.c_str(), 0, 0), 0);
    EXPECT_EQ(JpegSize(ReadBytes(scratch / "picture.jpg")).first, whole[0] + 50);
}

}  // namespace
}  // namespace quelvane
