/*
 * Checks that the used-bit count is the declared width minus the low bits that keep one constant
 * pattern over every sample added, whether that pattern is zeros, ones or mixed. A single repeated
 * value is expected to give zero, and no samples nullopt; a second test adds two blocks to one
 * UsedBits.
 */
#include "analysis/used_bits.h"

#include <gtest/gtest.h>

#include <vector>

namespace quelvane {
namespace {

struct Case {
    const char* name;
    unsigned declaredBits;
    std::vector<int32_t> samples;
    std::optional<unsigned> expected;
};

TEST(UsedBits, CountsTheBitsAboveTheConstantLowOnes)
{
    const Case cases[] = {
        {"full 16-bit", 16, {1, -2, 3, 0x7FFF}, 16},
        {"16 in 24, zero low byte", 24, {0x100, -0x200, 0x7FFF00, 0}, 16},
        {"16 in 24, low byte 0x80", 24, {0x180, -0x200 + 0x80, 0x7FFF80, 0x80}, 16},
        {"16 in 24, low byte 0xFF", 24, {0x1FF, -0x200 + 0xFF, -1}, 16},
        {"24-bit, odd sample", 24, {0x100, 0x201}, 24},
        {"one value throughout", 24, {5, 5, 5}, 0},
        {"no sample", 24, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        UsedBits bits;
        bits.declaredBits = c.declaredBits;
        AddSamples(bits, c.samples);
        EXPECT_EQ(UsedBitCount(bits), c.expected) << c.name;
    }
}

TEST(UsedBits, AddsUpOverBlocksAndChannels)
{
    UsedBits bits;
    bits.declaredBits = 24;
    const std::vector<int32_t> left{0x100, 0x200}, right{0x300, 0x110};
    AddSamples(bits, left);
    // Bits 0 to 7 are zero in both samples, so 24 - 8 = 16.
    EXPECT_EQ(UsedBitCount(bits), 16u);
    AddSamples(bits, right);  // 0x110 changes bit 4
    // Only bits 0 to 3 now stay constant over all four samples, leaving 24 - 4 = 20.
    EXPECT_EQ(UsedBitCount(bits), 20u);
}

}  // namespace
}  // namespace quelvane
