// The table, JSON and CSV forms of a file's analysis, all written from one
// record.
#include "report_output.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <vector>

namespace quelvane::cli {
namespace {

// A FLAC decoded from a 128 kbps MP3: a steady wall at 16 kHz.
FileAnalysis LossySourcedFlac()
{
    FileAnalysis file;
    // The comma and the quotes in the name exercise CSV quoting.
    file.name = "Music/a, \"b\".flac";
    file.analysed = true;
    file.complete = true;
    file.frames = 40;
    AnalysisResult& analysis = file.analysis;
    analysis.facts.format = "FLAC";
    analysis.facts.codec = "flac";
    analysis.facts.lossless = true;
    analysis.facts.sampleRate = 44'100;
    analysis.facts.channels = 2;
    analysis.facts.bitsPerSample = 24;
    analysis.facts.durationSeconds = 205.4;
    analysis.facts.bitrate = 1'012'345;
    analysis.usedBits = 16;
    analysis.soundingSeconds = 200.0;
    analysis.bandwidthHz = 16'020.4;
    analysis.bandwidthClass = "medium";
    analysis.edge = Edge{62.5, 48.0, true, 0.97, 120.0};
    // The second segment has no bandwidth; the JSON test below expects null there.
    analysis.bandwidthTrack = {{0, 2, 16'010.0, true}, {2, 4, std::nullopt, false}};
    analysis.verdict = Verdict::lossySourced;
    analysis.findings = {{FindingKind::lossySourced, "a steady wall at 16.0 kHz, likely from a 128 kbps MP3", {}},
                         {FindingKind::padded, "24 bits declared, 16 used", {}}};
    return file;
}

// An MP3 with its exact report.
FileAnalysis Mp3()
{
    // Built from the FLAC record, so every field not overridden here keeps the FLAC's value.
    FileAnalysis file = LossySourcedFlac();
    file.name = "song.mp3";
    file.analysis.facts.format = "MPEG audio";
    file.analysis.facts.codec = "mp3";
    file.analysis.facts.lossless = false;
    file.analysis.facts.bitsPerSample = 0;
    file.analysis.facts.bitrate = 128'000;
    file.analysis.usedBits.reset();
    file.analysis.verdict = Verdict::noEvidence;
    file.analysis.findings.clear();
    // The CSV and table expectations below are matched against these counts, including the 2
    // silent frames.
    file.exact = ExactReport{0,
                             CutoffReport{100, 12000, 100, 13000, 100, 14000, 100, 15000, 100, 16000, 100, 17000,
                                          90, 18000, 20, 19000, 10, 20000, 2},
                             2};
    return file;
}

FileAnalysis NotOpened()
{
    // Only a name and an error, as for a file that could not be opened; nothing is analysed.
    FileAnalysis file;
    file.name = "gone.mp3";
    file.error = "cannot open: No such file or directory";
    return file;
}

size_t Fields(const std::string& line)
{
    // Counts the commas outside quotes.
    size_t fields = 1;
    bool quoted = false;
    for (char c : line) {
        // A doubled quote toggles twice, so the state stays quoted. In "\"say \"\"hi\"\"\",x" only
        // the last comma counts, giving 2 fields.
        if (c == '"') quoted = !quoted;
        if (c == ',' && !quoted) ++fields;
    }
    return fields;
}

TEST(CsvField, QuotesOnlyWhatNeedsIt)
{
    // Only a comma, a quote or a newline causes quoting, and inner quotes are doubled; empty and
    // non-ASCII text stay bare.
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

TEST(CsvRow, EveryRowHasTheHeadersColumnsAndTheJsonsValues)
{
    const std::string header = CsvHeader();
    const size_t columns = Fields(header);
    EXPECT_EQ(header.back(), '\n');
    for (const FileAnalysis& file : {LossySourcedFlac(), Mp3(), NotOpened()}) {
        // Even the unreadable file's row has exactly the header's number of fields.
        EXPECT_EQ(Fields(CsvRow(file)), columns) << CsvRow(file);
    }
    const std::string flac = CsvRow(LossySourcedFlac());
    // The row starts with the quoted name, then the facts, with lossless written as 1 and 16020.4
    // Hz as 16020.
    EXPECT_EQ(flac.rfind("\"Music/a, \"\"b\"\".flac\",FLAC,flac,1,44100,2,24,16,205.4,1012345,0,,,16020,medium,", 0),
              0u)
        << flac;
    // Both findings are joined with "; " into one field, which is quoted because the text contains
    // a comma.
    EXPECT_NE(flac.find(",lossy-sourced,\"a steady wall at 16.0 kHz, likely from a 128 kbps MP3; 24 bits declared, "
                        "16 used\","),
              std::string::npos)
        << flac;
    // The exact counts only for MPEG audio.
    EXPECT_NE(CsvRow(Mp3()).find(",100,100,100,100,100,90,20,10,2,0,,"), std::string::npos) << CsvRow(Mp3());
}

TEST(JsonLine, HoldsWhatTheFileIsWhatWasFoundAndTheError)
{
    const auto flac = nlohmann::json::parse(JsonLine(LossySourcedFlac()));
    EXPECT_EQ(flac["schemaVersion"], outputSchemaVersion);
    EXPECT_EQ(flac["format"], "FLAC");
    EXPECT_EQ(flac["lossless"], true);
    EXPECT_EQ(flac["bitsPerSample"], 24);
    EXPECT_EQ(flac["usedBits"], 16);
    // 16020.4 Hz is written as the whole number 16020.
    EXPECT_EQ(flac["bandwidthHz"], 16020);
    EXPECT_EQ(flac["edge"]["wall"], true);
    EXPECT_EQ(flac["verdict"], "lossy-sourced");
    ASSERT_EQ(flac["findings"].size(), 2u);
    EXPECT_EQ(flac["findings"][1]["kind"], "padded");
    EXPECT_EQ(flac["bandwidthTrack"][1][2], nullptr);
    // A FLAC has no exact report, so report and result are null rather than missing.
    EXPECT_TRUE(flac["report"].is_null());
    EXPECT_TRUE(flac["result"].is_null());
    EXPECT_TRUE(flac["error"].is_null());

    const auto mp3 = nlohmann::json::parse(JsonLine(Mp3()));
    EXPECT_EQ(mp3["report"][0], 100);
    // The MPEG file fills result and silentFrames from its exact report.
    EXPECT_EQ(mp3["result"], 0);
    EXPECT_EQ(mp3["silentFrames"], 2);

    const auto failed = nlohmann::json::parse(JsonLine(NotOpened()));
    EXPECT_TRUE(failed["report"].is_null());
    EXPECT_TRUE(failed["verdict"].is_null());
    EXPECT_EQ(failed["complete"], false);
    // A file that failed to open is not complete, and its error text is carried as given.
    EXPECT_EQ(failed["error"], "cannot open: No such file or directory");

    // Every line has the same keys in the same order.
    const auto keysOf = [](const FileAnalysis& file) {
        // ordered_json keeps keys in written order, so the comparison checks the order as well as
        // the key set.
        const nlohmann::ordered_json object = nlohmann::ordered_json::parse(JsonLine(file));
        std::vector<std::string> keys;
        for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
        return keys;
    };
    EXPECT_EQ(keysOf(LossySourcedFlac()), keysOf(NotOpened()));
}

TEST(JsonLine, ANameThatIsNotUtf8StillMakesValidJson)
{
    FileAnalysis file = NotOpened();
    file.name = "bad\xFF.mp3";
    const std::string line = JsonLine(file);
    // Exactly one newline means the line is terminated and has no break inside it.
    ASSERT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
    // The invalid byte 0xFF becomes U+FFFD, which is EF BF BD in UTF-8.
    EXPECT_EQ(nlohmann::json::parse(line)["file"], "bad\xEF\xBF\xBD.mp3");
}

TEST(TableBlock, ShowsTheFileItsReportAndWhatWasFound)
{
    const std::string mp3 = TableBlock(Mp3());
    EXPECT_NE(mp3.find("frames     100 (2 silent, counted at every label)"), std::string::npos) << mp3;
    // 90 of 100 frames gives 90.0%.
    EXPECT_NE(mp3.find("  17 kHz        90   90.0%  ###########################\n"), std::string::npos) << mp3;
    EXPECT_NE(mp3.find("bandwidth  16.0 kHz  medium"), std::string::npos) << mp3;
    EXPECT_NE(mp3.find("verdict    no evidence"), std::string::npos) << mp3;

    const std::string flac = TableBlock(LossySourcedFlac());
    // 205.4 s shows as 3:25, 1012345 bps as 1012 kbps, and 44100 Hz as 44.1 kHz.
    EXPECT_NE(flac.find("file       FLAC (flac), 44.1 kHz/24 (16 used), 2 channels, 3:25, 1012 kbps"),
              std::string::npos)
        << flac;
    // Without an exact report, no label rows are printed.
    EXPECT_EQ(flac.find("label"), std::string::npos);
    EXPECT_NE(flac.find("verdict    lossy-sourced"), std::string::npos) << flac;
    EXPECT_NE(flac.find("finding    padded: 24 bits declared, 16 used"), std::string::npos) << flac;

    FileAnalysis cut = Mp3();
    cut.complete = false;
    EXPECT_NE(TableBlock(cut).find("song.mp3  (incomplete)\n"), std::string::npos);
    // A file that was never read produces no block at all.
    EXPECT_EQ(TableBlock(NotOpened()), "");
}

TEST(BatchTable, OneLinePerFileAndASummaryWithTheSuspiciousFirst)
{
    const std::string line = TableLine(LossySourcedFlac());
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
    EXPECT_NE(line.find("lossy-sourced: a steady wall at 16.0 kHz"), std::string::npos) << line;

    BatchSummary summary;
    // add tallies each file, including the unreadable one, which counts as "not read".
    for (const FileAnalysis& file : {Mp3(), LossySourcedFlac(), NotOpened()}) summary.add(file);
    const std::string block = SummaryBlock(summary);
    EXPECT_NE(block.find("3 files"), std::string::npos) << block;
    EXPECT_NE(block.find("1 not read"), std::string::npos) << block;
    EXPECT_NE(block.find("suspicious:\n  Music/a, \"b\".flac: lossy-sourced\n"), std::string::npos) << block;
    // The suspicious list is printed before the verdict counts.
    EXPECT_LT(block.find("suspicious"), block.find("verdicts"));
}

}  // namespace
}  // namespace quelvane::cli
