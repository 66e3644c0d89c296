// A picture with no column limit over a file long enough that the column
// store cannot grow within the process's memory. The call ends in order: it
// stops decoding, saves the picture of the columns gathered, and returns 1
// because the window was not drawn in full.
#include "quelvane.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>

#include "reliability_support.h"

namespace quelvane {
namespace {

using namespace testing;

TEST(ColumnStoreLimit, AStoreThatCannotGrowEndsTheCallWithThePictureOfWhatWasGathered)
{
    if (UnderSanitizer()) GTEST_SKIP() << "an address-space limit cannot hold a sanitizer's shadow memory";
    const Scratch scratch;
    // Half an hour of the cheap stream: about 25,000 frames, each a column
    // of 2,048 bytes.
    const fs::path input = scratch / "long.mp3";
    WriteBytes(input, Repeat(ReadBytes(Fixture("lowrate8_mpeg25.mp3")), 180));
    const fs::path out = scratch / "limited.jpg";
    const std::u16string inputName = U16(input);
    const std::u16string outName = U16(out);

    // The label face is looked up once per process: do it before the limit.
    ASSERT_EQ(DarwFreqPicture(U16(Fixture("silence44.mp3")).c_str(), U16(scratch / "warm.jpg").c_str(), 1, 1), 0);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // 40 MiB more: the store doubles from 16 to 32 MiB of columns where
        // realloc moves its pages (16 MiB more at the peak), and stops at
        // 16 MiB where it copies (48 MiB at the peak); it never reaches
        // 64 MiB, which the whole half hour needs. The picture beside the
        // full store takes the scale band and one band of rows for the JPEG
        // encoder, under 3 MiB.
        const size_t used = AddressSpaceBytes();
        const rlimit limit{used + (40u << 20), used + (40u << 20)};
        if (used == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(99);
        ::_exit(DarwFreqPicture(inputName.c_str(), outName.c_str(), 1, 0));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the call crashed";
    EXPECT_EQ(WEXITSTATUS(status), 1);

    // The picture holds some of the frames, not all of them, and is the
    // picture of exactly that many first frames.
    const std::string limited = ReadBytes(out);
    const int columns = JpegSize(limited).first - 50;
    int32_t report[19] = {};
    ASSERT_EQ(Quelvane(inputName.c_str(), report), 0);
    EXPECT_GT(columns, 1000);
    EXPECT_LT(columns, report[0]);
    const fs::path same = scratch / "same.jpg";
    ASSERT_EQ(DarwFreqPicture(inputName.c_str(), U16(same).c_str(), 1, columns), 0);
    EXPECT_EQ(limited, ReadBytes(same));
    EXPECT_EQ(scratch.entries(), (std::set<std::string>{"long.mp3", "limited.jpg", "warm.jpg", "same.jpg"}));
}

}  // namespace
}  // namespace quelvane
