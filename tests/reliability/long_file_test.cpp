// Files of hours, and many calls in a row: memory stays flat and time grows
// in proportion to the length. Each call runs in a probe process of its own
// (call_probe), whose peak resident size and processor time are its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "fft/child_process.h"
#include "reliability_support.h"

namespace quelvane {
namespace {

using namespace testing;

struct Cost {
    int32_t result = -1;
    int32_t frames = 0;
    long peakKib = 0;
    double cpuSeconds = 0;
};

Cost RunProbe(const std::vector<std::string>& args, bool withFrames)
{
    const ChildOutcome run = RunProgram(QUELVANE_CALL_PROBE, args, "");
    EXPECT_TRUE(run.exited && run.status == 0) << run.err;
    std::istringstream out(run.out);
    Cost cost;
    out >> cost.result;
    if (withFrames) out >> cost.frames;
    out >> cost.peakKib >> cost.cpuSeconds;
    return cost;
}

// Ten seconds of the cheap 8 kHz stream, repeated.
class LongFile : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        scratch_ = new Scratch;
        const std::string tenSeconds = ReadBytes(Fixture("lowrate8_mpeg25.mp3"));
        WriteBytes(*scratch_ / "ten_minutes.mp3", Repeat(tenSeconds, 60));
        WriteBytes(*scratch_ / "three_hours.mp3", Repeat(tenSeconds, 60 * 18));
    }
    static void TearDownTestSuite()
    {
        delete scratch_;
        scratch_ = nullptr;
    }
    static std::string Path(const std::string& name) { return (*scratch_ / name).string(); }

    static Scratch* scratch_;
};
Scratch* LongFile::scratch_ = nullptr;

// The figures are printed for the record; the checks leave room for a busy
// machine: a cost that grew with the square of the length would be 324
// times the short file's, not 18.
void Record(const char* what, const Cost& shortFile, const Cost& longFile)
{
    std::printf("%s: 10 min %d frames, peak %ld KiB, %.2f s; 3 h %d frames, peak %ld KiB, %.2f s\n", what,
                shortFile.frames, shortFile.peakKib, shortFile.cpuSeconds, longFile.frames, longFile.peakKib,
                longFile.cpuSeconds);
}

TEST_F(LongFile, TheCutoffReportTakesFlatMemoryAndLinearTime)
{
    const Cost tenMinutes = RunProbe({"cutoff", Path("ten_minutes.mp3")}, true);
    const Cost threeHours = RunProbe({"cutoff", Path("three_hours.mp3")}, true);
    Record("cutoff", tenMinutes, threeHours);
    EXPECT_EQ(tenMinutes.result, 0);
    EXPECT_EQ(threeHours.result, 0);
    EXPECT_EQ(threeHours.frames, tenMinutes.frames * 18);
    EXPECT_LT(threeHours.peakKib, tenMinutes.peakKib + 2048);
    EXPECT_LT(threeHours.cpuSeconds, tenMinutes.cpuSeconds * 40 + 0.5);
}

// A window at the end of the file: every frame is decoded and transformed,
// a hundred are drawn.
TEST_F(LongFile, APictureOfItsLastFramesTakesFlatMemoryAndLinearTime)
{
    const Cost tenMinutesFrames = RunProbe({"cutoff", Path("ten_minutes.mp3")}, true);
    const int32_t frames = tenMinutesFrames.frames;
    Cost tenMinutes = RunProbe({"picture", Path("ten_minutes.mp3"), Path("short.jpg"), std::to_string(frames - 99), "0"},
                               false);
    Cost threeHours = RunProbe(
        {"picture", Path("three_hours.mp3"), Path("long.jpg"), std::to_string(18 * frames - 99), "0"}, false);
    tenMinutes.frames = frames;
    threeHours.frames = 18 * frames;
    Record("picture", tenMinutes, threeHours);
    EXPECT_EQ(tenMinutes.result, 0);
    EXPECT_EQ(threeHours.result, 0);
    EXPECT_EQ(JpegSize(ReadBytes(Path("short.jpg"))), std::make_pair(150, 512));
    EXPECT_EQ(JpegSize(ReadBytes(Path("long.jpg"))), std::make_pair(150, 512));
    EXPECT_LT(threeHours.peakKib, tenMinutes.peakKib + 2048);
    EXPECT_LT(threeHours.cpuSeconds, tenMinutes.cpuSeconds * 40 + 0.5);
}

// A host that analyses a whole library calls the exports thousands of
// times: what a call leaves behind must not add up.
TEST_F(LongFile, ManyCallsInARowDoNotGrowTheProcess)
{
    if (UnderSanitizer()) GTEST_SKIP() << "a sanitizer keeps freed memory in quarantine; LeakSanitizer checks there";
    const ChildOutcome run =
        RunProgram(QUELVANE_CALL_PROBE, {"repeat", Fixture("noise44_lp16.mp3").string(), Path("repeat.jpg"), "200"}, "");
    ASSERT_TRUE(run.exited && run.status == 0) << run.err;
    long warm = 0;
    long after = 0;
    std::istringstream(run.out) >> warm >> after;
    std::printf("resident after 10 calls %ld KiB, after 200 more pairs of calls %ld KiB\n", warm, after);
    ASSERT_GT(warm, 0);
    EXPECT_LT(after, warm + 1024);
}

}  // namespace
}  // namespace quelvane
