// The line of one frame in each output form.
#include "frames_command.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <vector>

namespace quelvane::cli {
namespace {

TEST(FrameTime, MinutesSecondsAndMilliseconds)
{
    const std::vector<std::pair<double, const char*>> cases = {
        {0.0, "0:00.000"}, {0.0261224, "0:00.026"}, {59.9996, "1:00.000"}, {65.4321, "1:05.432"}, {3600.5, "60:00.500"},
    };
    // Rounding to milliseconds carries into the minutes, so 59.9996 becomes 1:00.000, and minutes
    // never roll over into hours, so 3600.5 becomes 60:00.500.
    for (const auto& [seconds, text] : cases) EXPECT_EQ(FrameTime(seconds), text) << seconds;
}

TEST(FrameLine, EachForm)
{
    // The fields, in order, are frame number, time in seconds, FFT length, cut-off in Hz, mean
    // level, sample rate and samples per frame; a level of 0.0 marks the frame silent.
    const FrameCutoff frame{3, 0.0522449, 1024, 15977, 0.05, 44'100, 1152};
    const FrameCutoff silent{4, 0.0783673, 512, 21963, 0.0, 22'050, 576};

    // In the table form the columns are right-aligned, and "silent" is appended only for a silent
    // frame.
    EXPECT_EQ(FrameLine(frame, OutputFormat::table), "     3    0:00.052  1024      15977\n");
    EXPECT_EQ(FrameLine(silent, OutputFormat::table), "     4    0:00.078   512      21963  silent\n");
    // The CSV form writes the time to six decimals, so 0.0522449 becomes 0.052245, and writes the
    // silent flag as 0 for a sounding frame.
    EXPECT_EQ(FrameLine(frame, OutputFormat::csv), "3,0.052245,1024,15977,0,44100,1152\n");

    const auto object = nlohmann::json::parse(FrameLine(silent, OutputFormat::json));
    EXPECT_EQ(object["frame"], 4);
    EXPECT_DOUBLE_EQ(object["time"].get<double>(), 0.0783673);
    EXPECT_EQ(object["fftLength"], 512);
    EXPECT_EQ(object["cutoffHz"], 21963);
    EXPECT_EQ(object["silent"], true);
    EXPECT_EQ(object["sampleRate"], 22050);
    EXPECT_EQ(object["samples"], 576);
}

}  // namespace
}  // namespace quelvane::cli
