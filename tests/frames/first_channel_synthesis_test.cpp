// Synthesising the first channel alone gives the very samples that a full
// synthesis gives it, on every stream the tests have.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "frames/frame_source.h"
#include "test_streams.h"

namespace quelvane {
namespace {

using testing::AllTestStreams;
using testing::U16;

struct Coverage {
    int streams = 0;
    long framesOfOneChannel = 0;
    long framesOfTwoChannels = 0;
};

// Decodes the stream twice side by side, once synthesising the first channel
// alone and once every channel, and compares the first channel of every frame
// bit for bit.
void CompareFirstChannels(const std::filesystem::path& path, Coverage& coverage)
{
    SCOPED_TRACE(path.filename().string());
    FrameSource alone(SynthesisedChannels::first);
    FrameSource full(SynthesisedChannels::all);
    ASSERT_TRUE(alone.open(U16(path)));
    ASSERT_TRUE(full.open(U16(path)));
    for (;;) {
        const bool more = alone.nextFrame();
        ASSERT_EQ(full.nextFrame(), more) << "frame " << alone.frameCount();
        if (!more) break;
        const auto first = alone.firstChannel();
        const auto reference = full.firstChannel();
        ASSERT_EQ(first.size(), reference.size()) << "frame " << alone.frameCount();
        ASSERT_TRUE(std::equal(first.begin(), first.end(), reference.begin())) << "frame " << alone.frameCount();
        ASSERT_EQ(alone.synthesisedChannelCount(), 1u);
        if (full.synthesisedChannelCount() == 2) {
            ++coverage.framesOfTwoChannels;
        } else {
            ++coverage.framesOfOneChannel;
        }
    }
    EXPECT_EQ(alone.frameCount(), full.frameCount());
    EXPECT_EQ(alone.failed(), full.failed());
    ++coverage.streams;
}

TEST(FirstChannelSynthesis, MatchesTheFullSynthesisOnEveryTestStream)
{
    const auto streams = AllTestStreams();
    // The dual-channel fixture must be among them: its second channel is a
    // programme of its own, not a side signal.
    ASSERT_TRUE(std::any_of(streams.begin(), streams.end(),
                            [](const auto& path) { return path.filename() == "noise44_dual.mp3"; }));

    Coverage coverage;
    for (const auto& path : streams) {
        CompareFirstChannels(path, coverage);
        if (HasFatalFailure()) return;
    }
    // The fixtures and the 25 compliance streams, mono and stereo alike.
    EXPECT_GE(coverage.streams, 40);
    EXPECT_GT(coverage.framesOfOneChannel, 1000);
    EXPECT_GT(coverage.framesOfTwoChannels, 1000);
}

TEST(FirstChannelSynthesis, IsWhatAFrameSourceDoesUnlessToldOtherwise)
{
    FrameSource source;
    ASSERT_TRUE(source.open(U16(testing::Fixture("noise44_full.mp3"))));
    ASSERT_TRUE(source.nextFrame());
    EXPECT_EQ(source.synthesisedChannelCount(), 1u);
}

}  // namespace
}  // namespace quelvane
