// The cut-off analysis of one file as the tool reports it.
#include "file_analysis.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <vector>

#include "test_support.h"

namespace quelvane::cli {
namespace {

// The bandwidth on the encoded fixtures, against the lowpass lame was given,
// with the exact report of the library beside it.
TEST(AnalyseFile, EstimatesTheLowpassOfEncodedFiles)
{
    // lowHz and highHz bracket the expected bandwidth, 500 Hz either side of the lowpass for most
    // fixtures, and bandwidthClass is the class name as the report spells it.
    struct Case {
        const char* fixture;
        double lowHz;
        double highHz;
        const char* bandwidthClass;
    };
    const std::vector<Case> cases = {
        {"noise44_lp11.mp3", 10'500, 11'500, "low"},
        {"tones44_lp14.mp3", 13'500, 14'500, "low"},
        {"noise44_lp16.mp3", 15'500, 16'500, "medium"},
        {"gaps44_lp16.mp3", 15'500, 16'500, "medium"},
        {"music44_lp17.mp3", 16'500, 17'500, "medium"},
        {"noise44_lp19.mp3", 18'500, 19'500, "high"},
        {"noise44_full.mp3", 21'000, 22'050, "full"},
        {"music48_lp20.mp3", 19'500, 20'500, "full"},
    };
    for (const Case& c : cases) {
        InputFile input;
        input.path = testing::Fixture(c.fixture);
        const FileAnalysis file = AnalyseFile(input);
        // This is an ASSERT and not an EXPECT because the lines below dereference the optional.
        ASSERT_TRUE(file.analysis.bandwidthHz) << c.fixture;
        EXPECT_GE(*file.analysis.bandwidthHz, c.lowHz) << c.fixture;
        EXPECT_LE(*file.analysis.bandwidthHz, c.highHz) << c.fixture;
        EXPECT_EQ(file.analysis.bandwidthClass, c.bandwidthClass) << c.fixture;
        // A file that is read and analysed must not carry an error string, even when the bandwidth
        // checks pass.
        EXPECT_TRUE(file.error.empty()) << c.fixture << ": " << file.error;
        // The exact report must be present before it is compared; an absent one stops the test
        // here instead of dereferencing nothing.
        ASSERT_TRUE(file.exact) << c.fixture;
        // The library is run on its own on the same path, converted by U16, as a reference; the
        // exact part of the analysis must match its report and result exactly.
        const CutoffOutcome library = RunCutoff(testing::U16(input.path));
        EXPECT_EQ(file.exact->report, library.report) << c.fixture;
        EXPECT_EQ(file.exact->result, library.result()) << c.fixture;
    }
}

TEST(AnalyseFile, JudgesAnUntaggedVbrMp3ByWhatTheWholeFileTurnedOutToBe)
{
    // Its first frame's bitrate says nothing of the rest: judged as CBR at
    // that bitrate, its lowpass could look far too low for it.
    InputFile input;
    input.path = testing::Fixture("music44_vbr_untagged.mp3");
    const FileAnalysis file = AnalyseFile(input);
    EXPECT_TRUE(file.analysis.facts.vbr);
    // The failure message prints how many findings there were, so a suspect verdict shows what
    // drove it.
    EXPECT_NE(file.analysis.verdict, Verdict::suspect) << file.analysis.findings.size();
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
    // A readable one-second file is analysed and complete with no error, yet too short to judge.
    // Every unreadable or missing input is marked neither analysed nor complete and gets the
    // verdict empty; the missing file's error carries the system's message.
    const std::vector<Case> cases = {
        {"silence44.mp3", "", true, true, Verdict::tooShortToJudge},  // one second
        {"empty.mp3", "not an audio file FFmpeg or libmad can read", false, false, Verdict::empty},
        {"text.txt", "not an audio file FFmpeg or libmad can read", false, false, Verdict::empty},
        {"missing.mp3", "cannot open: No such file or directory", false, false, Verdict::empty},
    };
    for (const Case& c : cases) {
        InputFile input;
        input.path = testing::Fixture(c.fixture);
        const FileAnalysis file = AnalyseFile(input);
        EXPECT_EQ(file.error, c.error) << c.fixture;
        EXPECT_EQ(file.analysed, c.analysed) << c.fixture;
        EXPECT_EQ(file.complete, c.complete) << c.fixture;
        EXPECT_EQ(file.analysis.verdict, c.verdict) << c.fixture;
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
    const FileAnalysis file = AnalyseFile(input);
    // The copy is removed as soon as the analysis has run, so the expectations below leave nothing
    // behind when they fail.
    std::filesystem::remove(latin1);
    EXPECT_EQ(file.error, "");
    EXPECT_TRUE(file.complete);
    EXPECT_EQ(file.analysis.bandwidthClass, "medium");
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
        const FileAnalysis file = AnalyseFile(input);
        // damage.any() and an empty DescribeDamage must agree both ways; tags and leading junk
        // must not count as damage, while a damaged middle or a truncated end must.
        EXPECT_EQ(file.damage.any(), damaged) << fixture << ": " << DescribeDamage(file.damage);
        EXPECT_EQ(DescribeDamage(file.damage).empty(), !damaged) << fixture;
    }
}

}  // namespace
}  // namespace quelvane::cli
