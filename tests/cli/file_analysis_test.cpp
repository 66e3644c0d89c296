// The cut-off analysis of one file as the tool reports it.
#include "file_analysis.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <vector>

#include "test_support.h"

namespace quelvane::cli {
namespace {

// The estimate on the encoded fixtures, against the lowpass lame was given.
TEST(AnalyseFile, EstimatesTheLowpassOfEncodedFiles)
{
    struct Case {
        const char* fixture;
        int32_t lowHz;
        int32_t highHz;
        Verdict verdict;
    };
    const std::vector<Case> cases = {
        {"noise44_lp11.mp3", 10'500, 11'500, Verdict::low},
        {"tones44_lp14.mp3", 13'500, 14'500, Verdict::low},
        {"noise44_lp16.mp3", 15'500, 16'500, Verdict::medium},
        {"gaps44_lp16.mp3", 15'500, 16'500, Verdict::medium},
        {"music44_lp17.mp3", 16'500, 17'500, Verdict::medium},
        {"noise44_lp19.mp3", 18'500, 19'500, Verdict::high},
        {"noise44_full.mp3", 21'000, 22'050, Verdict::full},
        {"music48_lp20.mp3", 19'500, 20'500, Verdict::full},
    };
    for (const Case& c : cases) {
        InputFile input;
        input.path = testing::Fixture(c.fixture);
        input.wide = testing::U16(input.path);
        const FileAnalysis analysis = AnalyseFile(input);
        ASSERT_TRUE(analysis.estimate.audioHz) << c.fixture;
        EXPECT_GE(*analysis.estimate.audioHz, c.lowHz) << c.fixture;
        EXPECT_LE(*analysis.estimate.audioHz, c.highHz) << c.fixture;
        EXPECT_EQ(analysis.estimate.verdict, c.verdict) << c.fixture;
        EXPECT_TRUE(analysis.error.empty()) << c.fixture << ": " << analysis.error;
    }
}

TEST(AnalyseFile, SaysWhatIsWrongWithAFile)
{
    struct Case {
        const char* fixture;
        const char* error;
        bool analysed;
        bool complete;
        Verdict verdict;
    };
    const std::vector<Case> cases = {
        {"silence44.mp3", "", true, true, Verdict::silent},
        {"empty.mp3", "no MPEG audio frame in the file", true, false, Verdict::empty},
        {"text.txt", "no MPEG audio frame in the file", true, false, Verdict::empty},
        {"missing.mp3", "cannot open: No such file or directory", false, false, Verdict::empty},
    };
    for (const Case& c : cases) {
        InputFile input;
        input.path = testing::Fixture(c.fixture);
        const FileAnalysis analysis = AnalyseFile(input);
        EXPECT_EQ(analysis.error, c.error) << c.fixture;
        EXPECT_EQ(analysis.analysed, c.analysed) << c.fixture;
        EXPECT_EQ(analysis.complete, c.complete) << c.fixture;
        EXPECT_EQ(analysis.report.has_value(), c.analysed) << c.fixture;
        EXPECT_EQ(analysis.estimate.verdict, c.verdict) << c.fixture;
    }
}

TEST(AnalyseFile, ReadsANameThatIsNotUtf8)
{
    // A Latin-1 "café.mp3", as an old disk holds it.
    const std::filesystem::path latin1 =
        std::filesystem::temp_directory_path() / ("caf\xe9-" + std::to_string(::getpid()) + ".mp3");
    std::filesystem::copy_file(testing::Fixture("noise44_lp16.mp3"), latin1,
                               std::filesystem::copy_options::overwrite_existing);
    InputFile input;
    input.path = latin1;
    const FileAnalysis analysis = AnalyseFile(input);
    std::filesystem::remove(latin1);
    EXPECT_EQ(analysis.error, "");
    EXPECT_TRUE(analysis.complete);
    EXPECT_EQ(analysis.estimate.verdict, Verdict::medium);
}

TEST(AnalyseFile, ReportsDamageButNotTagsOrLeadingJunk)
{
    const std::vector<std::pair<const char*, bool>> cases = {
        {"damaged_middle.mp3", true},
        {"truncated.mp3", true},
        {"tagged_junk.mp3", false},
        {"ape_id3v1.mp3", false},
        {"noise44_lp16.mp3", false},
    };
    for (const auto& [fixture, damaged] : cases) {
        InputFile input;
        input.path = testing::Fixture(fixture);
        const FileAnalysis analysis = AnalyseFile(input);
        EXPECT_EQ(analysis.damage.any(), damaged) << fixture << ": " << DescribeDamage(analysis.damage);
        EXPECT_EQ(DescribeDamage(analysis.damage).empty(), !damaged) << fixture;
    }
}

TEST(DecodingStopped, SaysWhichFramesTheFiguresCover)
{
    const std::vector<std::pair<int32_t, std::string>> cases = {
        {0, "decoding stopped at frame 1: no frame was decoded"},
        {1, "decoding stopped at frame 2: the figures cover frame 1 only"},
        {40, "decoding stopped at frame 41: the figures cover frames 1 to 40 only"},
    };
    for (const auto& [frames, text] : cases) EXPECT_EQ(DecodingStopped(frames), text);
}

}  // namespace
}  // namespace quelvane::cli
