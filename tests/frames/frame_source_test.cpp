/*
 * These tests check how FrameSource decodes MPEG audio from files and from pipes. They cover frame
 * counts, per-layer frame lengths, empty, tagged, truncated, mixed-layer and damaged inputs, and
 * which paths and streams it refuses. DecodeAll opens a source and calls nextFrame until it
 * returns false, then closes it and reads frameCount and failed. DecodeDamage also reads until the
 * end, but counts frames inside tags apart from audio frames and collects the FrameDamage record.
 * PipedFile feeds a file's bytes through a pipe from a writer thread, so the stream opening path
 * sees input it cannot seek in; its reader is handed over once with take.
 */
#include "frames/frame_source.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "test_support.h"

namespace quelvane {
namespace {

using testing::Conformance;
using testing::Fixture;
using testing::U16;

// The defaults are what DecodeAll returns when open fails: not opened, no frames, no lengths.
struct Decoded {
    bool opened = false;
    int32_t frameCount = 0;
    bool failed = false;
    std::vector<size_t> lengths;  // samples per channel of every frame
};

Decoded DecodeAll(const std::filesystem::path& path)
{
    Decoded result;
    FrameSource source;
    result.opened = source.open(U16(path));
    if (!result.opened) return result;
    while (source.nextFrame()) result.lengths.push_back(source.firstChannel().size());
    // frameCount and failed are read after close, so the source must keep them once closed.
    source.close();
    result.frameCount = source.frameCount();
    result.failed = source.failed();
    return result;
}

struct StreamCase {
    const char* name;
    bool conformance;
    // The samples per channel each frame must have: 384 for Layer I, 1152 for MPEG-1 Layers II and
    // III, 576 for MPEG-2 and 2.5 Layer III.
    size_t samplesPerFrame;
};

class FrameSourceStreams : public ::testing::TestWithParam<StreamCase> {};

TEST_P(FrameSourceStreams, DecodesEveryFrameAtItsLayersLength)
{
    const StreamCase& c = GetParam();
    const auto path = c.conformance ? Conformance(c.name) : Fixture(c.name);
    const Decoded decoded = DecodeAll(path);
    ASSERT_TRUE(decoded.opened) << path;
    EXPECT_FALSE(decoded.failed);
    ASSERT_GT(decoded.frameCount, 10);
    // There is one length per true return of nextFrame, so frameCount must equal the number of
    // frames actually delivered.
    EXPECT_EQ(decoded.lengths.size(), static_cast<size_t>(decoded.frameCount));
    for (size_t length : decoded.lengths) ASSERT_EQ(length, c.samplesPerFrame);
}

INSTANTIATE_TEST_SUITE_P(
    Layers, FrameSourceStreams,
    ::testing::Values(StreamCase{"noise44_full.mp3", false, 1152}, StreamCase{"noise32_mono.mp3", false, 1152},
                      StreamCase{"music48_lp20.mp3", false, 1152}, StreamCase{"noise22_mpeg2.mp3", false, 576},
                      StreamCase{"noise11_mpeg25.mp3", false, 576}, StreamCase{"noise44_l2.mp2", false, 1152},
                      StreamCase{"sine48_l2_mono.mp2", false, 1152}, StreamCase{"fl1.mp1", true, 384},
                      StreamCase{"fl4.mp1", true, 384}, StreamCase{"fl13.mp2", true, 1152},
                      StreamCase{"compl.mp3", true, 1152}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so "fl1.mp1" becomes
        // "fl1_mp1".
        std::string name = info.param.name;
        for (char& ch : name)
            if (ch == '.') ch = '_';
        return name;
    });

TEST(FrameSource, EmptyAndFramelessFilesEndCleanlyWithNoFrame)
{
    // A file with no frames still opens, and ending with zero frames does not count as failure.
    for (const char* name : {"empty.mp3", "text.txt"}) {
        const Decoded decoded = DecodeAll(Fixture(name));
        EXPECT_TRUE(decoded.opened) << name;
        EXPECT_EQ(decoded.frameCount, 0) << name;
        EXPECT_FALSE(decoded.failed) << name;
    }
}

TEST(FrameSource, TagsAndJunkBeforeTheFramesAreSkipped)
{
    const Decoded plain = DecodeAll(Fixture("noise44_lp16.mp3"));
    const Decoded tagged = DecodeAll(Fixture("tagged_junk.mp3"));
    // The tagged file must give exactly the plain file's count, so no byte of its tags or junk may
    // be taken for a frame.
    EXPECT_EQ(tagged.frameCount, plain.frameCount);
    EXPECT_FALSE(tagged.failed);
}

TEST(FrameSource, ATruncatedFileEndsWithoutFailureAfterItsWholeFrames)
{
    const Decoded whole = DecodeAll(Fixture("noise44_lp16.mp3"));
    const Decoded cut = DecodeAll(Fixture("truncated.mp3"));
    EXPECT_FALSE(cut.failed);
    // The cut file ends quietly after its whole frames: more than a third of the full count, but
    // fewer than all.
    EXPECT_GT(cut.frameCount, whole.frameCount / 3);
    EXPECT_LT(cut.frameCount, whole.frameCount);
}

TEST(FrameSource, MixedLayersDecodeAsOneStream)
{
    const Decoded layer2 = DecodeAll(Fixture("noise44_l2.mp2"));
    const Decoded layer3 = DecodeAll(Fixture("noise44_lp16.mp3"));
    const Decoded both = DecodeAll(Fixture("layer2_then_3.mp3"));
    EXPECT_FALSE(both.failed);
    // The Layer III stream's first frame may be lost to the switch (its
    // bit reservoir refers to bytes before it), nothing more.
    EXPECT_GE(both.frameCount, layer2.frameCount + layer3.frameCount - 1);
    // Joining the two layers never adds a frame.
    EXPECT_LE(both.frameCount, layer2.frameCount + layer3.frameCount);
}

TEST(FrameSource, AFileLongerThanOneReadIsDecodedAcrossRefills)
{
    // About 160 KB: the tail of each 80 KB block is carried into the next.
    ASSERT_GT(std::filesystem::file_size(Fixture("noise44_full.mp3")),
              FrameSource::readSize + FrameSource::readSize / 2);
    // The size check guards the fixture itself: with more than one and a half reads of data,
    // decoding must cross at least one refill.
    const Decoded decoded = DecodeAll(Fixture("noise44_full.mp3"));
    // 4 s at 44.1 kHz: 153 frames of audio, the encoder's delay and padding,
    // and its information frame.
    EXPECT_GE(decoded.frameCount, 155);
    EXPECT_LE(decoded.frameCount, 158);
}

TEST(FrameSource, RefusesWhatIsNoReadableFile)
{
    const auto dir = std::filesystem::temp_directory_path();
    // An unpaired high surrogate has no UTF-8 form, so open must refuse it. The other paths
    // refused are a missing file, a directory and an empty path.
    const std::u16string unpaired = u"/tmp/\xD800x.mp3";
    for (const std::u16string& path : {U16(Fixture("no-such-file.mp3")), U16(dir), unpaired, std::u16string()}) {
        FrameSource source;
        EXPECT_FALSE(source.open(path));
    }
}

TEST(FrameSource, AFifoWithoutWriterReadsAsEmpty)
{
    // The process id keeps the FIFO's name apart from that of any other test run at the same time.
    const auto fifo = std::filesystem::temp_directory_path() / ("quelvane-fifo-" + std::to_string(::getpid()));
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const Decoded decoded = DecodeAll(fifo);
    // The FIFO is removed before the checks, so it is gone whatever they find. The checks expect a
    // writerless FIFO to read as an empty file, not as an error.
    std::filesystem::remove(fifo);
    EXPECT_TRUE(decoded.opened);
    EXPECT_EQ(decoded.frameCount, 0);
    EXPECT_FALSE(decoded.failed);
}

std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A file's bytes through a pipe, as standard input gives them: a stream that
// cannot be read at an offset.
class PipedFile {
public:
    explicit PipedFile(const std::filesystem::path& path)
    {
        // Ignoring SIGPIPE makes a write to a closed read end return an error instead of ending
        // the test process; the loop then stops at wrote <= 0. The setting is process-wide and
        // stays in place.
        std::signal(SIGPIPE, SIG_IGN);
        int fds[2];
        // If pipe fails, reader_ stays empty and no thread starts, so take returns an empty
        // UniqueFile, which open refuses.
        if (::pipe(fds) != 0) return;
        reader_.reset(::fdopen(fds[0], "rb"));
        // The thread owns the write end and a copy of the bytes. It loops over partial writes and
        // closes its end so that the reader sees end of file after the last byte.
        writer_ = std::thread([fd = fds[1], bytes = ReadBytes(path)] {
            for (size_t done = 0; done < bytes.size();) {
                const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
                if (wrote <= 0) break;
                done += static_cast<size_t>(wrote);
            }
            ::close(fd);
        });
    }
    PipedFile(const PipedFile&) = delete;
    PipedFile& operator=(const PipedFile&) = delete;
    ~PipedFile()
    {
        // Joining waits until every byte is written or a write fails; the callers here read the
        // stream to its end before the PipedFile goes away.
        if (writer_.joinable()) writer_.join();
    }
    // This moves the reader out, so only the first call returns an open stream.
    UniqueFile take() { return std::move(reader_); }

private:
    UniqueFile reader_;
    std::thread writer_;
};

struct Damaged {
    int32_t frames = 0;  // frames outside tags
    int32_t framesInTags = 0;
    // This stays at -1 until the first frame outside a tag is seen.
    int64_t firstAudioOffset = -1;
    FrameDamage damage;
};

Damaged DecodeDamage(FrameSource& source)
{
    Damaged result;
    while (source.nextFrame()) {
        // Frames inside a tag are counted apart and never set firstAudioOffset.
        if (source.frameInsideTag()) {
            ++result.framesInTags;
            continue;
        }
        if (result.firstAudioOffset < 0) result.firstAudioOffset = source.frameOffset();
        ++result.frames;
    }
    // EXPECT rather than ASSERT, because this helper returns a value.
    EXPECT_FALSE(source.failed());
    result.damage = source.damage();
    return result;
}

enum class Opening { path, stream };

Damaged DecodeDamage(const std::filesystem::path& path, Opening opening)
{
    FrameSource source;
    if (opening == Opening::path) {
        EXPECT_TRUE(source.open(path));
        return DecodeDamage(source);
    }
    // The pipe is created only for the stream case, and take hands its read end to open.
    PipedFile piped(path);
    EXPECT_TRUE(source.open(piped.take()));
    return DecodeDamage(source);
}

struct DamageCase {
    const char* name;
    bool damaged;
};

class FrameSourceDamage : public ::testing::TestWithParam<std::tuple<DamageCase, Opening>> {};

// Tags and leading junk are no damage; a junk-filled middle and a cut last
// frame are, from a file and from a stream alike.
TEST_P(FrameSourceDamage, IsReportedExactlyWhereFramesWereLost)
{
    // Each fixture runs once by path and once by stream: 7 fixtures times 2 openings give 14
    // instances.
    const auto& [c, opening] = GetParam();
    const Damaged decoded = DecodeDamage(Fixture(c.name), opening);
    EXPECT_GT(decoded.frames, 50);
    EXPECT_EQ(decoded.damage.any(), c.damaged)
        << "lost syncs " << decoded.damage.lostSyncs << ", bad CRCs " << decoded.damage.badCrcs << ", bad frames "
        << decoded.damage.badFrames << ", trailing bytes " << decoded.damage.trailingBytes;
    // The list of first events must be empty exactly when no damage is counted.
    EXPECT_EQ(decoded.damage.first.empty(), !c.damaged);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, FrameSourceDamage,
    ::testing::Combine(::testing::Values(DamageCase{"noise44_lp16.mp3", false}, DamageCase{"tagged_junk.mp3", false},
                                         DamageCase{"ape_id3v1.mp3", false}, DamageCase{"binary_id3v2.mp3", false},
                                         DamageCase{"noise44_l2.mp2", false}, DamageCase{"truncated.mp3", true},
                                         DamageCase{"damaged_middle.mp3", true}),
                       ::testing::Values(Opening::path, Opening::stream)),
    [](const auto& info) {
        std::string name = std::get<0>(info.param).name;
        for (char& ch : name)
            if (ch == '.') ch = '_';
        // For example, "truncated.mp3" by stream becomes "truncated_mp3_stream".
        return name + (std::get<1>(info.param) == Opening::path ? "_path" : "_stream");
    });

TEST(FrameSource, TheJunkInTheMiddleIsLocatedAndTheFramesAroundItKept)
{
    const auto whole = std::filesystem::file_size(Fixture("noise44_lp16.mp3"));
    // The test takes the junk to start halfway through the plain file's size.
    const int64_t junkStart = static_cast<int64_t>(whole / 2);
    const Damaged plain = DecodeDamage(Fixture("noise44_lp16.mp3"), Opening::path);
    const Damaged decoded = DecodeDamage(Fixture("damaged_middle.mp3"), Opening::path);
    const FrameDamage& damage = decoded.damage;
    ASSERT_FALSE(damage.first.empty());
    // The frame the junk starts in is lost from its start, and so is every
    // frame the 400 bytes reach into (at 192 kbps a frame is 626 or 627 bytes).
    const DamageEvent& event = damage.first.front();
    // The event may lie up to one frame before the junk, since the frame it lands in is lost from
    // its start, and no later than the junk's end.
    EXPECT_GE(event.byteOffset, junkStart - 627);
    EXPECT_LE(event.byteOffset, junkStart + 400);
    EXPECT_GT(event.frame, plain.frames / 3);
    EXPECT_EQ(damage.trailingBytes, 0);
    // Losing the junk-hit frames costs between one and four frames of the plain count, with
    // nothing counted as trailing bytes.
    EXPECT_LE(decoded.frames, plain.frames - 1);
    EXPECT_GE(decoded.frames, plain.frames - 4);
}

TEST(FrameSource, ACutLastFrameIsCountedAsTrailingBytes)
{
    const auto size = static_cast<int64_t>(std::filesystem::file_size(Fixture("truncated.mp3")));
    const FrameDamage damage = DecodeDamage(Fixture("truncated.mp3"), Opening::path).damage;
    EXPECT_GT(damage.trailingBytes, 0);
    // Fewer than 627 trailing bytes means only the cut last frame is counted, not a whole frame's
    // worth or more.
    EXPECT_LT(damage.trailingBytes, 627);
    EXPECT_EQ(damage.lostSyncs + damage.badCrcs + damage.badFrames, 0);
    ASSERT_EQ(damage.first.size(), 1u);
    EXPECT_EQ(damage.first[0].kind, DamageKind::trailingBytes);
    // The event's offset plus its byte count reaches exactly the file size, so the trailing bytes
    // run to the end of the file.
    EXPECT_EQ(damage.first[0].byteOffset + damage.trailingBytes, size);
}

// The frames that the bytes of a binary tag seem to hold are decoded and
// counted as before, but known to lie inside the tag. The last of them runs
// across the tag's end and takes the encoder's information frame with it,
// as it always has in the exports' counts.
TEST(FrameSource, FramesInsideALeadingTagAreMarked)
{
    const Damaged plain = DecodeDamage(Fixture("noise44_lp16.mp3"), Opening::path);
    for (Opening opening : {Opening::path, Opening::stream}) {
        const Damaged tagged = DecodeDamage(Fixture("binary_id3v2.mp3"), opening);
        EXPECT_GT(tagged.framesInTags, 100);
        EXPECT_GE(tagged.frames, plain.frames - 1);
        EXPECT_LE(tagged.frames, plain.frames);
        // The 10-byte ID3v2 header plus a 1 MiB body mark the tag's end. The first audio frame
        // must start within two 627-byte frames after it, since the frame that straddles the end
        // still counts as inside the tag.
        EXPECT_GE(tagged.firstAudioOffset, 10 + (1 << 20));
        EXPECT_LT(tagged.firstAudioOffset, 10 + (1 << 20) + 2 * 627);
    }
}

TEST(FrameSource, OpensANativeNameThatIsNotUtf8)
{
    const auto dir = std::filesystem::temp_directory_path() / ("quelvane-native-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Built from a std::string, the path keeps the raw byte 0xE9, which is not valid UTF-8 here,
    // so open must use the native bytes unconverted.
    const auto latin1 = dir / std::filesystem::path(std::string("caf\xe9.mp3"));
    std::filesystem::copy_file(Fixture("noise44_lp16.mp3"), latin1);
    FrameSource source;
    const bool opened = source.open(latin1);
    int32_t frames = 0;
    while (opened && source.nextFrame()) ++frames;
    source.close();
    // Cleanup comes before the assertions, so the directory is removed even when open failed.
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(opened);
    EXPECT_EQ(frames, DecodeAll(Fixture("noise44_lp16.mp3")).frameCount);
}

TEST(FrameSource, AStreamDecodesTheSameFramesAsTheFile)
{
    FrameSource fromFile;
    FrameSource fromStream;
    ASSERT_TRUE(fromFile.open(Fixture("noise44_full.mp3")));
    PipedFile piped(Fixture("noise44_full.mp3"));
    ASSERT_TRUE(fromStream.open(piped.take()));
    int32_t frames = 0;
    while (fromFile.nextFrame()) {
        ASSERT_TRUE(fromStream.nextFrame());
        // Reading without seeking must still report the same byte offset and the same samples for
        // every frame as the file.
        ASSERT_EQ(fromFile.frameOffset(), fromStream.frameOffset());
        const auto a = fromFile.firstChannel();
        const auto b = fromStream.firstChannel();
        ASSERT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end())) << "frame " << frames;
        ++frames;
    }
    // The stream must not yield a frame past the file's last one.
    EXPECT_FALSE(fromStream.nextFrame());
    EXPECT_GT(frames, 150);
}

TEST(FrameSource, RefusesAMissingNativePathAndAMissingStream)
{
    FrameSource source;
    EXPECT_FALSE(source.open(Fixture("no-such-file.mp3")));
    // One source refuses all three opens: a missing file, an empty native path and an empty stream
    // handle.
    EXPECT_FALSE(source.open(std::filesystem::path()));
    EXPECT_FALSE(source.open(UniqueFile()));
}

}  // namespace
}  // namespace quelvane
