// The pieces of the progress line: durations, time left and fitting a name
// into the terminal's width.
#include "progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace quelvane::cli {
namespace {

TEST(FormatDuration, MinutesAndSecondsThenHours)
{
    // Under an hour the form is m:ss, and from an hour on it is h:mm:ss; 3725 s is 1 h 2 min 5 s,
    // giving "1:02:05".
    const std::vector<std::pair<long long, const char*>> cases = {
        {0, "0:00"}, {9, "0:09"}, {65, "1:05"}, {3599, "59:59"}, {3600, "1:00:00"}, {3725, "1:02:05"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(FormatDuration(std::chrono::seconds(seconds)), text);
}

TEST(RemainingTime, GrowsWithTheBytesLeft)
{
    using std::chrono::seconds;
    // With no bytes done there is no rate, so -1 s stands for "unknown".
    EXPECT_EQ(RemainingTime(seconds(10), 0, 100), seconds(-1));
    // 25 of 100 bytes in 10 s leaves 75 at 2.5 bytes per second, which is 30 s. Running past the
    // total clamps to 0.
    EXPECT_EQ(RemainingTime(seconds(10), 25, 100), seconds(30));
    EXPECT_EQ(RemainingTime(seconds(10), 100, 100), seconds(0));
    EXPECT_EQ(RemainingTime(seconds(10), 120, 100), seconds(0));
}

TEST(FitToColumns, DropsTheStartOfWhatIsTooLong)
{
    struct Case {
        std::string text;
        size_t columns;
        std::string fitted;
    };
    // Widths are terminal columns: "歌曲/曲.mp3" is 4 + 1 + 2 + 4 = 11 columns. At 10 columns the
    // start is dropped behind "...", giving 3 + 1 + 2 + 4 = 10. Invalid bytes and control
    // characters become "?".
    const std::vector<Case> cases = {
        {"music/a.mp3", 40, "music/a.mp3"},
        {"music/a.mp3", 11, "music/a.mp3"},
        {"music/a.mp3", 8, "...a.mp3"},
        {"歌曲/曲.mp3", 11, "歌曲/曲.mp3"},  // wide characters take two columns each
        {"歌曲/曲.mp3", 10, ".../曲.mp3"},
        {"bad\xFF.mp3", 20, "bad?.mp3"},
        {"tab\there", 20, "tab?here"},
        {"Émoji 🎵.mp3", 12, "Émoji 🎵.mp3"},
    };
    for (const Case& c : cases) EXPECT_EQ(FitToColumns(c.text, c.columns), c.fitted) << c.text;
}

TEST(ProgressLine, DrawsNothingWhenDisabled)
{
    // A temporary file takes the terminal's place; a final position of 0 proves nothing was
    // written.
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    {
        // The list holds one value per file, which is why the enabled test below reports "1/3
        // files" from three values.
        ProgressLine progress(false, {10, 20}, stream);
        progress.started(0, "a.mp3");
        progress.finished(0);
        progress.draw();
        progress.clear();
    }
    EXPECT_EQ(std::ftell(stream), 0);
    std::fclose(stream);
}

TEST(ProgressLine, ShowsFilesDoneTheTimesAndTheCurrentFile)
{
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    {
        ProgressLine progress(true, {10, 20, 30}, stream);
        progress.started(0, "one.mp3");
        progress.finished(0);
        progress.started(1, "two.mp3");
        progress.draw();
    }
    std::rewind(stream);
    char text[512] = {};
    const size_t length = std::fread(text, 1, sizeof text - 1, stream);
    std::fclose(stream);
    const std::string written(text, length);
    // rfind at position 0 tests for a prefix: a carriage return, one of three files done, and no
    // time gone.
    EXPECT_EQ(written.rfind("\r1/3 files, 0:00 gone, ", 0), 0u) << written;
    // "\x1b[K" erases the rest of the terminal line after the name.
    EXPECT_NE(written.find(" left  two.mp3\x1b[K"), std::string::npos) << written;
    // Taken off the screen at the end.
    EXPECT_EQ(written.substr(written.size() - 4), "\r\x1b[K");
}

TEST(WantsProgress, OnlyOnATerminalAndNeverWhenQuiet)
{
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    // A temporary file is not a terminal, so no progress is wanted whatever the flag.
    EXPECT_FALSE(WantsProgress(file, false));
    EXPECT_FALSE(WantsProgress(file, true));
    std::fclose(file);
}

}  // namespace
}  // namespace quelvane::cli
