// A decoder that runs out of memory part-way through a file: Quelvane
// reports the frames before the failure.
#include "quelvane.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>

#include "refuse_layer3_buffer.h"
#include "test_support.h"

namespace quelvane {
namespace {

using testing::Fixture;
using testing::U16;

TEST(DecoderFailure, QuelvaneReportsTheFramesBeforeTheFailure)
{
    std::array<int32_t, 19> layer2{};
    ASSERT_EQ(Quelvane(U16(Fixture("noise44_l2.mp2")).c_str(), layer2.data()), 0);

    std::array<int32_t, 19> report{};
    {
        testing::RefusingLayer3Buffer refusing;
        EXPECT_EQ(Quelvane(U16(Fixture("layer2_then_3.mp3")).c_str(), report.data()), 1);
    }
    EXPECT_EQ(report, layer2);
}

TEST(DecoderFailure, TheSameFileDecodesFullyWithMemory)
{
    std::array<int32_t, 19> report{};
    EXPECT_EQ(Quelvane(U16(Fixture("layer2_then_3.mp3")).c_str(), report.data()), 0);
}

}  // namespace
}  // namespace quelvane
