// Inputs that are not a plain file standing still: a file that grows or
// shrinks while it is read, a FIFO fed by a writer, a tiny file whose ID3
// header claims a huge tag. Each has a defined outcome: the report and the
// picture of the bytes that were there when they were read.
#include "quelvane.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "entry/cutoff_call.h"
#include "frames/frame_source.h"
#include "reliability_support.h"

namespace quelvane {
namespace {

using namespace testing;
using Report = std::array<int32_t, 19>;

Report Analyse(const fs::path& file, int32_t* result = nullptr)
{
    Report report{};
    report.fill(-7);
    const int32_t r = Quelvane(U16(file).c_str(), report.data());
    if (result != nullptr) *result = r;
    return report;
}

// What happens to the file once the given frame has been decoded: by then
// the first block of the file has been read, and no later one.
struct ChangeCase {
    const char* name;
    const char* fixture;
    int32_t atFrame;
    std::function<void(const fs::path& file, const std::string& original)> change;
    // The file whose plain reading gives the same report.
    std::function<std::string(const std::string& original)> equivalent;
};

const ChangeCase changeCases[] = {
    // The rest of the file goes: what was read stays, the next read ends it.
    {"shrinks_to_nothing", "noise44_full.mp3", 10, [](const fs::path& f, const std::string&) { fs::resize_file(f, 0); },
     [](const std::string& o) { return o.substr(0, FrameSource::readSize); }},
    {"shrinks_part_way", "noise44_full.mp3", 10,
     [](const fs::path& f, const std::string&) { fs::resize_file(f, 100'000); },
     [](const std::string& o) { return o.substr(0, 100'000); }},
    // Frames appended before the end was reached are read like the rest.
    {"grows_before_its_end", "noise44_full.mp3", 10,
     [](const fs::path& f, const std::string& o) { WriteBytes(f, o + o); }, [](const std::string& o) { return o + o; }},
    // Only a read that returns nothing ends the input: frames appended after
    // the end was first seen are read too, behind the guard bytes that were
    // put after the last frame then.
    {"grows_after_its_end", "noise44_lp16.mp3", 10,
     [](const fs::path& f, const std::string& o) { WriteBytes(f, o + o); },
     [](const std::string& o) { return o + std::string(MAD_BUFFER_GUARD, '\0') + o; }},
};

void PrintTo(const ChangeCase& c, std::ostream* out)
{
    *out << c.name;
}

class ChangingFile : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ChangingFile, ReportsTheBytesThatWereThereWhenRead)
{
    const ChangeCase& c = GetParam();
    const Scratch scratch;
    const std::string original = ReadBytes(Fixture(c.fixture));
    const fs::path file = scratch / "changing.mp3";
    WriteBytes(file, original);

    const CutoffOutcome outcome = RunCutoff(U16(file), [&](const FrameCutoff& frame) {
        if (frame.frameNumber == c.atFrame) c.change(file, original);
    });

    const fs::path equivalent = scratch / "equivalent.mp3";
    WriteBytes(equivalent, c.equivalent(original));
    int32_t result = -1;
    const Report expected = Analyse(equivalent, &result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(outcome.result(), 0);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), outcome.report.begin()));
}

INSTANTIATE_TEST_SUITE_P(Cases, ChangingFile, ::testing::ValuesIn(changeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A file rewritten again and again while both exports read it: every call
// ends, with 0, and a report of no more frames than the whole file holds.
TEST(ChangingFile, RewrittenWhileReadByBothExports)
{
    const Scratch scratch;
    const std::string original = ReadBytes(Fixture("noise44_full.mp3"));
    const fs::path file = scratch / "churning.mp3";
    WriteBytes(file, original);
    const Report whole = Analyse(Fixture("noise44_full.mp3"));

    std::atomic<bool> stop{false};
    std::thread churn([&] {
        for (size_t round = 0; !stop; ++round) {
            fs::resize_file(file, (round * 37'813) % original.size());
            WriteBytes(file, original.substr(0, (round * 52'361) % original.size()));
        }
    });
    const std::u16string name = U16(file);
    const std::u16string out = U16(scratch / "picture.jpg");
    for (int call = 0; call < 20; ++call) {
        Report report{};
        EXPECT_EQ(Quelvane(name.c_str(), report.data()), 0);
        EXPECT_LE(report[0], whole[0] * 2);
        EXPECT_EQ(DarwFreqPicture(name.c_str(), out.c_str(), 1, 0), 0);
    }
    stop = true;
    churn.join();
    const auto entries = scratch.entries();
    EXPECT_EQ(entries, (std::set<std::string>{"churning.mp3", "picture.jpg"}));
}

// A FIFO whose writer hands the file over in uneven pieces gives the report
// and the picture of the file itself.
class FedFifo {
public:
    FedFifo(const fs::path& fifo, std::string bytes)
    {
        EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // Opened for reading and writing, the FIFO has a writer from the
        // start, so the library's open never meets an empty pipe without one.
        fd_ = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
        EXPECT_GE(fd_, 0);
        writer_ = std::thread([this, bytes = std::move(bytes)] {
            size_t written = 0;
            for (size_t piece = 1; written < bytes.size(); piece = piece * 3 % 40'009 + 1) {
                const ssize_t n = ::write(fd_, bytes.data() + written, std::min(piece, bytes.size() - written));
                if (n <= 0) break;
                written += static_cast<size_t>(n);
                if (piece % 7 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // Closing the only writer lets the reader see the end.
            ::close(fd_);
        });
    }
    FedFifo(const FedFifo&) = delete;
    FedFifo& operator=(const FedFifo&) = delete;
    ~FedFifo() { writer_.join(); }

private:
    int fd_ = -1;
    std::thread writer_;
};

TEST(Fifo, FedByAWriterGivesTheReportOfTheFile)
{
    const Scratch scratch;
    const fs::path fifo = scratch / "pipe";
    const std::string bytes = ReadBytes(Fixture("noise44_full.mp3"));
    Report report{};
    {
        FedFifo feed(fifo, bytes);
        EXPECT_EQ(Quelvane(U16(fifo).c_str(), report.data()), 0);
    }
    EXPECT_EQ(report, Analyse(Fixture("noise44_full.mp3")));
}

TEST(Fifo, FedByAWriterGivesThePictureOfTheFile)
{
    const Scratch scratch;
    const fs::path fifo = scratch / "pipe";
    const fs::path fromFifo = scratch / "fifo.jpg";
    const fs::path fromFile = scratch / "file.jpg";
    {
        FedFifo feed(fifo, ReadBytes(Fixture("noise44_lp16.mp3")));
        EXPECT_EQ(DarwFreqPicture(U16(fifo).c_str(), U16(fromFifo).c_str(), 0, 0), 0);
    }
    ASSERT_EQ(DarwFreqPicture(U16(Fixture("noise44_lp16.mp3")).c_str(), U16(fromFile).c_str(), 0, 0), 0);
    EXPECT_EQ(ReadBytes(fromFifo), ReadBytes(fromFile));
}

// The decoder knows no tags: a header claiming 256 MiB of tag is skipped as
// ten bytes without a frame sync. Nothing is allocated or read for the claim.
TEST(HugeTagHeader, IsSkippedLikeAnyBytesThatAreNoFrame)
{
    const Scratch scratch;
    const std::string header("ID3\x04\x00\x00\x7F\x7F\x7F\x7F", 10);
    const std::string frames = ReadBytes(Fixture("noise11_mpeg25.mp3"));
    WriteBytes(scratch / "tag_only.mp3", header);
    WriteBytes(scratch / "tag_and_frames.mp3", header + frames);

    int32_t result = -1;
    const Report empty{0, 12000, 0, 13000, 0, 14000, 0, 15000, 0, 16000, 0, 17000, 0, 18000, 0, 19000, 0, 20000, 0};
    EXPECT_EQ(Analyse(scratch / "tag_only.mp3", &result), empty);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Analyse(scratch / "tag_and_frames.mp3", &result), Analyse(Fixture("noise11_mpeg25.mp3")));
    EXPECT_EQ(result, 0);

    EXPECT_EQ(DarwFreqPicture(U16(scratch / "tag_only.mp3").c_str(), U16(scratch / "a.jpg").c_str(), 0, 0), 0);
    EXPECT_EQ(JpegSize(ReadBytes(scratch / "a.jpg")), std::make_pair(50, 512));
}

}  // namespace
}  // namespace quelvane
