// A decoder that runs out of memory part-way through a file. This program
// replaces calloc: when armed, it refuses the decoder's first Layer III
// allocation (the overlap buffer of 2 x 32 x 18 samples), which the decoder
// makes only when the first Layer III frame arrives, here after the Layer II
// frames at the start of the file.
#include "quelvane.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <filesystem>

#include "test_support.h"

// Under AddressSanitizer calloc must stay the sanitizer's: the memory it
// hands out is freed through the sanitizer's free.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
extern "C" void* __interceptor_calloc(size_t count, size_t size);
#define QUELVANE_REAL_CALLOC __interceptor_calloc
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
extern "C" void* __interceptor_calloc(size_t count, size_t size);
#define QUELVANE_REAL_CALLOC __interceptor_calloc
#endif
#endif
#ifndef QUELVANE_REAL_CALLOC
extern "C" void* __libc_calloc(size_t count, size_t size);
#define QUELVANE_REAL_CALLOC __libc_calloc
#endif

namespace {
std::atomic<bool> refuseLayer3Buffer{false};
}

extern "C" void* calloc(size_t count, size_t size)
{
    if (refuseLayer3Buffer.load() && count == 2 * 32 * 18 && size == 4) return nullptr;
    return QUELVANE_REAL_CALLOC(count, size);
}

namespace quelvane {
namespace {

using testing::Fixture;
using testing::U16;

struct Armed {
    Armed() { refuseLayer3Buffer = true; }
    ~Armed() { refuseLayer3Buffer = false; }
};

TEST(DecoderFailure, QuelvaneReportsTheFramesBeforeTheFailure)
{
    std::array<int32_t, 19> layer2{};
    ASSERT_EQ(Quelvane(U16(Fixture("noise44_l2.mp2")).c_str(), layer2.data()), 0);

    std::array<int32_t, 19> report{};
    {
        Armed armed;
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
