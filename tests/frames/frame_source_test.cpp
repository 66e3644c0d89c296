#include "frames/frame_source.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "test_support.h"

namespace quelvane {
namespace {

using testing::Conformance;
using testing::Fixture;
using testing::U16;

struct Decoded {
    bool opened = false;
    int32_t frameCount = 0;
    bool failed = false;
    std::vector<size_t> lengths;  // samples per channel of every frame
};

Decoded DecodeAll(const std::filesystem::path& path)
{
    Decoded result;
    FrameSource source;
    result.opened = source.open(U16(path));
    if (!result.opened) return result;
    while (source.nextFrame()) result.lengths.push_back(source.firstChannel().size());
    source.close();
    result.frameCount = source.frameCount();
    result.failed = source.failed();
    return result;
}

struct StreamCase {
    const char* name;
    bool conformance;
    size_t samplesPerFrame;
};

class FrameSourceStreams : public ::testing::TestWithParam<StreamCase> {};

TEST_P(FrameSourceStreams, DecodesEveryFrameAtItsLayersLength)
{
    const StreamCase& c = GetParam();
    const auto path = c.conformance ? Conformance(c.name) : Fixture(c.name);
    const Decoded decoded = DecodeAll(path);
    ASSERT_TRUE(decoded.opened) << path;
    EXPECT_FALSE(decoded.failed);
    ASSERT_GT(decoded.frameCount, 10);
    EXPECT_EQ(decoded.lengths.size(), static_cast<size_t>(decoded.frameCount));
    for (size_t length : decoded.lengths) ASSERT_EQ(length, c.samplesPerFrame);
}

INSTANTIATE_TEST_SUITE_P(
    Layers, FrameSourceStreams,
    ::testing::Values(StreamCase{"noise44_full.mp3", false, 1152}, StreamCase{"noise32_mono.mp3", false, 1152},
                      StreamCase{"music48_lp20.mp3", false, 1152}, StreamCase{"noise22_mpeg2.mp3", false, 576},
                      StreamCase{"noise11_mpeg25.mp3", false, 576}, StreamCase{"noise44_l2.mp2", false, 1152},
                      StreamCase{"sine48_l2_mono.mp2", false, 1152}, StreamCase{"fl1.mp1", true, 384},
                      StreamCase{"fl4.mp1", true, 384}, StreamCase{"fl13.mp2", true, 1152},
                      StreamCase{"compl.mp3", true, 1152}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (ch == '.') ch = '_';
        return name;
    });

TEST(FrameSource, EmptyAndFramelessFilesEndCleanlyWithNoFrame)
{
    for (const char* name : {"empty.mp3", "text.txt"}) {
        const Decoded decoded = DecodeAll(Fixture(name));
        EXPECT_TRUE(decoded.opened) << name;
        EXPECT_EQ(decoded.frameCount, 0) << name;
        EXPECT_FALSE(decoded.failed) << name;
    }
}

TEST(FrameSource, TagsAndJunkBeforeTheFramesAreSkipped)
{
    const Decoded plain = DecodeAll(Fixture("noise44_lp16.mp3"));
    const Decoded tagged = DecodeAll(Fixture("tagged_junk.mp3"));
    EXPECT_EQ(tagged.frameCount, plain.frameCount);
    EXPECT_FALSE(tagged.failed);
}

TEST(FrameSource, ATruncatedFileEndsWithoutFailureAfterItsWholeFrames)
{
    const Decoded whole = DecodeAll(Fixture("noise44_lp16.mp3"));
    const Decoded cut = DecodeAll(Fixture("truncated.mp3"));
    EXPECT_FALSE(cut.failed);
    EXPECT_GT(cut.frameCount, whole.frameCount / 3);
    EXPECT_LT(cut.frameCount, whole.frameCount);
}

TEST(FrameSource, MixedLayersDecodeAsOneStream)
{
    const Decoded layer2 = DecodeAll(Fixture("noise44_l2.mp2"));
    const Decoded layer3 = DecodeAll(Fixture("noise44_lp16.mp3"));
    const Decoded both = DecodeAll(Fixture("layer2_then_3.mp3"));
    EXPECT_FALSE(both.failed);
    // The Layer III stream's first frame may be lost to the switch (its
    // bit reservoir refers to bytes before it), nothing more.
    EXPECT_GE(both.frameCount, layer2.frameCount + layer3.frameCount - 1);
    EXPECT_LE(both.frameCount, layer2.frameCount + layer3.frameCount);
}

TEST(FrameSource, AFileLongerThanOneReadIsDecodedAcrossRefills)
{
    // About 160 KB: the tail of each 80 KB block is carried into the next.
    ASSERT_GT(std::filesystem::file_size(Fixture("noise44_full.mp3")),
              FrameSource::readSize + FrameSource::readSize / 2);
    const Decoded decoded = DecodeAll(Fixture("noise44_full.mp3"));
    // 4 s at 44.1 kHz: 153 frames of audio, the encoder's delay and padding,
    // and its information frame.
    EXPECT_GE(decoded.frameCount, 155);
    EXPECT_LE(decoded.frameCount, 158);
}

TEST(FrameSource, RefusesWhatIsNoReadableFile)
{
    const auto dir = std::filesystem::temp_directory_path();
    const std::u16string unpaired = u"/tmp/\xD800x.mp3";
    for (const std::u16string& path : {U16(Fixture("no-such-file.mp3")), U16(dir), unpaired, std::u16string()}) {
        FrameSource source;
        EXPECT_FALSE(source.open(path));
    }
}

TEST(FrameSource, AFifoWithoutWriterReadsAsEmpty)
{
    const auto fifo = std::filesystem::temp_directory_path() / ("quelvane-fifo-" + std::to_string(::getpid()));
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const Decoded decoded = DecodeAll(fifo);
    std::filesystem::remove(fifo);
    EXPECT_TRUE(decoded.opened);
    EXPECT_EQ(decoded.frameCount, 0);
    EXPECT_FALSE(decoded.failed);
}

}  // namespace
}  // namespace quelvane
