// The two exports as a host calls them, on real files.
#include "quelvane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace quelvane {
namespace {

using testing::Conformance;
using testing::Fixture;
using testing::U16;

using Report = std::array<int32_t, 19>;
// Every report slot is filled with this value before the call, so a test can tell whether the
// export wrote anything.
constexpr int32_t untouched = -7;

struct Call {
    int32_t result;
    Report report;
};

Call Analyse(const std::u16string& path)
{
    Call call{};
    call.report.fill(untouched);
    call.result = Quelvane(path.c_str(), call.report.data());
    return call;
}
Call Analyse(const std::filesystem::path& path)
{
    return Analyse(U16(path));
}

// Report layout: slot 0 is the frame count, then a label and its count for each threshold. A label
// of 13000 gives 2 + 2 * 1000 / 1000 = 4, and 20000 gives 18.
int32_t CountAt(const Report& report, int label)
{
    return report[2 + 2 * (label - 12000) / 1000];
}

// The report is well formed when the labels run 12000 to 20000 in steps of 1000, no count exceeds
// the frame count, and counts never rise from one label to the next (report[2k] is the previous
// label's count).
void ExpectWellFormed(const Report& report)
{
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(report[1 + 2 * k], 12000 + 1000 * k);
        EXPECT_LE(report[2 + 2 * k], report[0]);
        if (k > 0) {
            EXPECT_LE(report[2 + 2 * k], report[2 * k]);
        }
    }
}

// An empty path, a missing file, a directory and a lone UTF-16 low surrogate that cannot be
// converted all return 1 without touching the report.
TEST(Quelvane, RefusesWhatIsNoReadableFileAndLeavesTheReportUntouched)
{
    const std::u16string unpaired = u"/tmp/\xDC00.mp3";
    for (const std::u16string& path :
         {std::u16string(), U16(Fixture("missing.mp3")), U16(std::filesystem::temp_directory_path()), unpaired}) {
        const Call call = Analyse(path);
        EXPECT_EQ(call.result, 1);
        for (int32_t value : call.report) ASSERT_EQ(value, untouched);
    }
    Report report;
    report.fill(untouched);
    // A null path or a null report buffer is refused with 1 as well.
    EXPECT_EQ(Quelvane(nullptr, report.data()), 1);
    EXPECT_EQ(report[0], untouched);
    EXPECT_EQ(Quelvane(U16(Fixture("noise44_lp16.mp3")).c_str(), nullptr), 1);
}

// Input with no frames is not a failure: the result is 0, the frame count is 0, and every label is
// written with a count of zero.
TEST(Quelvane, AFileWithoutFramesSucceedsWithAnEmptyReport)
{
    const Report empty{0, 12000, 0, 13000, 0, 14000, 0, 15000, 0, 16000, 0, 17000, 0, 18000, 0, 19000, 0, 20000, 0};
    for (const char* name : {"empty.mp3", "text.txt"}) {
        const Call call = Analyse(Fixture(name));
        EXPECT_EQ(call.result, 0) << name;
        EXPECT_EQ(call.report, empty) << name;
    }
}

// The share of frames counted at a label, as bounds on real encodes.
struct BandCase {
    const char* name;
    int label;
    double atLeast;
    double atMost;
};

class QuelvaneBands : public ::testing::TestWithParam<BandCase> {};

TEST_P(QuelvaneBands, CountsFollowTheEncodersLowpass)
{
    const BandCase c = GetParam();
    const Call call = Analyse(Fixture(c.name));
    ASSERT_EQ(call.result, 0);
    ExpectWellFormed(call.report);
    // More than 50 frames are required, so a share is not decided by a handful of frames.
    ASSERT_GT(call.report[0], 50);
    const double share = double(CountAt(call.report, c.label)) / call.report[0];
    EXPECT_GE(share, c.atLeast) << c.label;
    EXPECT_LE(share, c.atMost) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Encodes, QuelvaneBands,
    ::testing::Values(
        // A 16 kHz lowpass: every frame up to 16000, a third at 17000 (the
        // level is the square root of a sine component, so the filter's
        // skirt still reaches 0.6 of the mean), few at 18000.
        BandCase{"noise44_lp16.mp3", 16000, 0.95, 1.0}, BandCase{"noise44_lp16.mp3", 17000, 0.1, 0.4},
        BandCase{"noise44_lp16.mp3", 15000, 0.95, 1.0}, BandCase{"noise44_lp16.mp3", 18000, 0.0, 0.15},
        BandCase{"tagged_junk.mp3", 15000, 0.95, 1.0}, BandCase{"tagged_junk.mp3", 18000, 0.0, 0.15},
        BandCase{"noise44_lp11.mp3", 14000, 0.0, 0.25}, BandCase{"noise44_lp11.mp3", 16000, 0.0, 0.05},
        BandCase{"noise44_lp19.mp3", 18000, 0.95, 1.0}, BandCase{"noise44_lp19.mp3", 20000, 0.0, 0.1},
        BandCase{"noise44_full.mp3", 20000, 0.95, 1.0}, BandCase{"tones44_lp14.mp3", 13000, 0.95, 1.0},
        BandCase{"tones44_lp14.mp3", 16000, 0.0, 0.15}, BandCase{"noise44_l2.mp2", 20000, 0.95, 1.0},
        // 22.05 kHz noise is full band up to 11 kHz, mapped as if bin N/2
        // were 22050 Hz: it reaches the top labels.
        BandCase{"noise22_mpeg2.mp3", 20000, 0.95, 1.0}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, and one file appears with
        // several labels. Dots become underscores and the label is appended, giving names such as
        // noise44_lp16_mp3_16000.
        std::string name = info.param.name;
        for (char& ch : name)
            if (ch == '.') ch = '_';
        return name + "_" + std::to_string(info.param.label);
    });

TEST(Quelvane, TagsAndJunkDoNotChangeTheReport)
{
    EXPECT_EQ(Analyse(Fixture("tagged_junk.mp3")).report, Analyse(Fixture("noise44_lp16.mp3")).report);
}

TEST(Quelvane, ATruncatedFileReportsItsWholeFrames)
{
    // A cut file still succeeds; it has fewer frames than the whole encode, and what it has obeys
    // the same report rules.
    const Call cut = Analyse(Fixture("truncated.mp3"));
    const Call whole = Analyse(Fixture("noise44_lp16.mp3"));
    EXPECT_EQ(cut.result, 0);
    EXPECT_LT(cut.report[0], whole.report[0]);
    ExpectWellFormed(cut.report);
}

TEST(Quelvane, SilentFramesCountAtEveryLabel)
{
    // Every frame of the encoded silence is digital silence but the last,
    // which carries the encoder's faint end-of-stream residue.
    const Call call = Analyse(Fixture("silence44.mp3"));
    EXPECT_EQ(call.result, 0);
    // A frame at digital silence counts at every label, so each count may fall short of the frame
    // count by at most the last frame.
    for (int label = 12000; label <= 20000; label += 1000) EXPECT_GE(CountAt(call.report, label), call.report[0] - 1);
}

TEST(Quelvane, ComplianceStreamsOfEveryLayerAreAnalysed)
{
    for (const char* name :
         {"fl1.mp1",  "fl2.mp1",      "fl3.mp1",      "fl4.mp1",      "fl5.mp1",      "fl6.mp1",     "fl7.mp1",
          "fl8.mp1",  "fl10.mp2",     "fl11.mp2",     "fl12.mp2",     "fl13.mp2",     "fl14.mp2",    "fl15.mp2",
          "fl16.mp2", "compl.mp3",    "he_32khz.mp3", "he_44khz.mp3", "he_48khz.mp3", "he_mode.mp3", "hecommon.mp3",
          "si.mp3",   "si_block.mp3", "si_huff.mp3",  "sin1k0db.mp3"}) {
        // These streams cover Layers I, II and III at several rates and modes. Each must decode to
        // at least one frame and give a well-formed report.
        const Call call = Analyse(Conformance(name));
        EXPECT_EQ(call.result, 0) << name;
        EXPECT_GT(call.report[0], 0) << name;
        ExpectWellFormed(call.report);
    }
}

TEST(Quelvane, NonAsciiPathsAreOpened)
{
    const auto dir = std::filesystem::temp_directory_path() / "quelvane-名前-é-🎵";
    std::filesystem::create_directories(dir);
    const auto copy = dir / "曲 ünïcode 🎧.mp3";
    std::filesystem::copy_file(Fixture("noise44_lp16.mp3"), copy, std::filesystem::copy_options::overwrite_existing);
    const Call call = Analyse(copy);
    // The copy is removed before the checks, so a failing expectation still leaves no folder
    // behind.
    std::filesystem::remove_all(dir);
    EXPECT_EQ(call.result, 0);
    EXPECT_EQ(call.report, Analyse(Fixture("noise44_lp16.mp3")).report);
}

// DarwFreqPicture writes its JPEG where the naming rules say; a temporary
// folder per test holds inputs and outputs.
class PictureExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and the test name keep each test's folder apart from other tests and from
        // concurrent runs.
        dir_ = std::filesystem::temp_directory_path() /
               ("quelvane-export-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    static bool IsJpeg(const std::filesystem::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        unsigned char magic[3] = {};
        in.read(reinterpret_cast<char*>(magic), 3);
        // The stream must have delivered all three bytes, and they must be the JPEG start-of-image
        // marker followed by the start of the next marker.
        return in && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF;
    }

    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_)) names.push_back(entry.path().filename());
        // Directory order is unspecified, so the names are sorted before tests compare them with a
        // list.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::filesystem::path dir_;
};

TEST_F(PictureExport, WritesIntoAnExistingDirectoryUnderTheInputsBaseName)
{
    const auto input = dir_ / "my.song.mp3";
    std::filesystem::copy_file(Fixture("noise44_lp16.mp3"), input);
    const auto out = dir_ / "out";
    std::filesystem::create_directory(out);
    EXPECT_EQ(DarwFreqPicture(U16(input).c_str(), U16(out).c_str(), 0, 0), 0);
    // When the output is an existing folder, the picture is named after the input with everything
    // from its first dot dropped: my.song.mp3 becomes my.jpg.
    EXPECT_TRUE(IsJpeg(out / "my.jpg"));
}

TEST_F(PictureExport, WritesToAFileNameAsGiven)
{
    const auto out = dir_ / "spectrum.picture";
    // A path that is not a folder is used as the file name unchanged, whatever its extension.
    EXPECT_EQ(DarwFreqPicture(U16(Fixture("noise44_lp16.mp3")).c_str(), U16(out).c_str(), 10, 20), 0);
    EXPECT_TRUE(IsJpeg(out));
}

TEST_F(PictureExport, FallsBackToTheInputsFolderWhenTheNameCannotBeWritten)
{
    const auto input = dir_ / "track.mp3";
    std::filesystem::copy_file(Fixture("noise44_lp16.mp3"), input);
    const auto unwritable = dir_ / "missing-folder" / "x.jpg";
    // The output name cannot be created, so the picture goes next to the input under its base
    // name.
    EXPECT_EQ(DarwFreqPicture(U16(input).c_str(), U16(unwritable).c_str(), 0, 0), 0);
    EXPECT_TRUE(IsJpeg(dir_ / "track.jpg"));
    EXPECT_EQ(DarwFreqPicture(U16(input).c_str(), nullptr, 0, 0), 0);
    // A null output path takes the same fallback, and the result is still only these two files.
    EXPECT_EQ(Files(), (std::vector<std::string>{"track.jpg", "track.mp3"}));
}

TEST_F(PictureExport, DrawsNothingForWhatCannotBeOpened)
{
    const std::u16string out = U16(dir_);
    EXPECT_EQ(DarwFreqPicture(u"", out.c_str(), 0, 0), 1);
    EXPECT_EQ(DarwFreqPicture(nullptr, out.c_str(), 0, 0), 1);
    EXPECT_EQ(DarwFreqPicture(U16(dir_ / "missing.mp3").c_str(), out.c_str(), 0, 0), 1);
    // A path that cannot be opened returns 1 and leaves the folder empty.
    EXPECT_TRUE(Files().empty());
}

TEST_F(PictureExport, AFileWithoutFramesStillGetsItsScaleBand)
{
    const auto input = dir_ / "notes.txt";
    std::filesystem::copy_file(Fixture("text.txt"), input);
    // Input with no frames still yields a JPEG, which holds only the scale band.
    EXPECT_EQ(DarwFreqPicture(U16(input).c_str(), U16(dir_).c_str(), 0, 0), 0);
    EXPECT_TRUE(IsJpeg(dir_ / "notes.jpg"));
}

}  // namespace
}  // namespace quelvane
