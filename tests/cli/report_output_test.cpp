// The table, JSON and CSV forms of a file's analysis.
#include "report_output.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <vector>

namespace quelvane::cli {
namespace {

FileAnalysis Analysed()
{
    FileAnalysis analysis;
    analysis.name = "Music/a, \"b\".mp3";
    analysis.analysed = true;
    analysis.result = 0;
    analysis.complete = true;
    analysis.report = CutoffReport{100, 12000, 100, 13000, 100, 14000, 100, 15000, 100,
                                   16000, 100, 17000, 90, 18000, 20, 19000, 10, 20000, 2};
    analysis.estimate.frames = 100;
    analysis.estimate.silentFrames = 2;
    analysis.estimate.soundingFrames = 97;
    analysis.estimate.sampleRate = 44'100;
    analysis.estimate.countScaleHz = 16'020;
    analysis.estimate.audioHz = 16'020;
    analysis.estimate.verdict = Verdict::medium;
    return analysis;
}

FileAnalysis NotOpened()
{
    FileAnalysis analysis;
    analysis.name = "gone.mp3";
    analysis.error = "cannot open: no such file or directory";
    return analysis;
}

size_t Fields(const std::string& line)
{
    // Counts the commas outside quotes.
    size_t fields = 1;
    bool quoted = false;
    for (char c : line) {
        if (c == '"') quoted = !quoted;
        if (c == ',' && !quoted) ++fields;
    }
    return fields;
}

TEST(CsvField, QuotesOnlyWhatNeedsIt)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain.mp3", "plain.mp3"},
        {"", ""},
        {"a,b.mp3", "\"a,b.mp3\""},
        {"say \"hi\".mp3", "\"say \"\"hi\"\".mp3\""},
        {"two\nlines.mp3", "\"two\nlines.mp3\""},
        {"歌曲.mp3", "歌曲.mp3"},
    };
    for (const auto& [text, field] : cases) EXPECT_EQ(CsvField(text), field) << text;
}

TEST(CsvRow, EveryRowHasTheHeadersColumns)
{
    const std::string header = CsvHeader();
    const size_t columns = Fields(header);
    EXPECT_EQ(columns, 21u);
    EXPECT_EQ(header.back(), '\n');
    for (const FileAnalysis& analysis : {Analysed(), NotOpened()}) {
        EXPECT_EQ(Fields(CsvRow(analysis)), columns) << CsvRow(analysis);
    }
    EXPECT_EQ(CsvRow(Analysed()),
              "\"Music/a, \"\"b\"\".mp3\",0,1,100,2,97,100,100,100,100,100,90,20,10,2,44100,16020,16020,medium,0,\n");
}

TEST(JsonLine, HoldsTheReportTheEstimateAndTheError)
{
    const FileAnalysis analysis = Analysed();
    const auto object = nlohmann::json::parse(JsonLine(analysis));
    EXPECT_EQ(object["file"], "Music/a, \"b\".mp3");
    EXPECT_EQ(object["report"].get<std::vector<int32_t>>(),
              std::vector<int32_t>(analysis.report->begin(), analysis.report->end()));
    EXPECT_EQ(object["result"], 0);
    EXPECT_EQ(object["complete"], true);
    EXPECT_EQ(object["bandwidthHz"], 16020);
    EXPECT_EQ(object["verdict"], "medium");
    EXPECT_TRUE(object["error"].is_null());

    const auto failed = nlohmann::json::parse(JsonLine(NotOpened()));
    EXPECT_TRUE(failed["report"].is_null());
    EXPECT_TRUE(failed["verdict"].is_null());
    EXPECT_EQ(failed["result"], 1);
    EXPECT_EQ(failed["error"], "cannot open: no such file or directory");
}

TEST(JsonLine, ANameThatIsNotUtf8StillMakesValidJson)
{
    FileAnalysis analysis = NotOpened();
    analysis.name = "bad\xFF.mp3";
    const std::string line = JsonLine(analysis);
    ASSERT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
    EXPECT_EQ(nlohmann::json::parse(line)["file"], "bad\xEF\xBF\xBD.mp3");
}

TEST(TableBlock, ShowsEachLabelWithItsShareAndTheVerdict)
{
    const std::string block = TableBlock(Analysed());
    EXPECT_NE(block.find("frames  100 (2 silent, counted at every label)"), std::string::npos) << block;
    EXPECT_NE(block.find("  17 kHz        90   90.0%  ###########################\n"), std::string::npos) << block;
    EXPECT_NE(block.find("  20 kHz         2    2.0%  #\n"), std::string::npos) << block;
    EXPECT_NE(block.find("bandwidth  16.0 kHz  medium"), std::string::npos) << block;
    EXPECT_EQ(block.find("incomplete"), std::string::npos);
    EXPECT_EQ(block.find("rescaled"), std::string::npos);

    FileAnalysis cut = Analysed();
    cut.complete = false;
    cut.result = 1;
    cut.estimate.sampleRate = 48'000;
    EXPECT_NE(TableBlock(cut).find("a, \"b\".mp3  (incomplete)\n"), std::string::npos);
    EXPECT_NE(TableBlock(cut).find("rescaled to 48000 Hz"), std::string::npos);

    EXPECT_EQ(TableBlock(NotOpened()), "");
}

}  // namespace
}  // namespace quelvane::cli
