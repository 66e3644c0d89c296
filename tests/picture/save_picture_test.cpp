/*
 * Tests the whole save path: SaveSpectrogram composes a picture from a column store, picks a name
 * from the input and output paths, writes it and reports a SaveOutcome with saved, usedFallback,
 * tooWide and savedName. When the first name cannot be written, a second attempt goes to the
 * fallback name beside the input, and a picture wider than the format allows is refused under both
 * names before any file is made. Replacing an existing file goes through a new file renamed over
 * the old one, while devices and FIFOs are written in place. Pictures are read back to check
 * sizes, colours and exact pixels; a forked child with a file-size limit shows that a write
 * failing part-way leaves no trace.
 */
#include "picture/save_picture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "picture/compose_picture.h"
#include "picture/picture_file.h"
#include "picture_test_support.h"
#include "platform/utf16.h"

namespace quelvane {
namespace {

namespace fs = std::filesystem;
using testing::ConstantStore;
using testing::DecodeJpeg;
using testing::DecodePng;
using testing::ScratchDirectory;
using testing::SyntheticStore;

std::u16string U16(const fs::path& path)
{
    // Converts a native UTF-8 path to the UTF-16 the save functions take.
    return *Utf8ToUtf16(path.string());
}
std::string U8(const std::u16string& text)
{
    return *Utf16ToUtf8(text);
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

mode_t CurrentUmask()
{
    // umask can only be read by setting it, so it is set to 0 and then put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

bool IsJpeg(const std::string& bytes)
{
    // True only when the bytes begin with FF D8 FF, the start of every JPEG file.
    return bytes.rfind("\xFF\xD8\xFF", 0) == 0;
}

TEST(SaveSpectrogram, IntoADirectoryUnderTheInputsBaseName)
{
    const ScratchDirectory dir;
    const ColumnStore store = SyntheticStore(7);
    const std::u16string out = U16(dir.path());
    const SaveOutcome outcome = SaveSpectrogram(store, u"/music/live.set.mp3", out.c_str(), ImageFormat::jpeg);

    EXPECT_TRUE(outcome.saved);
    EXPECT_FALSE(outcome.usedFallback);
    EXPECT_FALSE(outcome.tooWide);
    // The name is the directory joined with the input's base name up to its first dot, plus
    // ".jpg".
    EXPECT_EQ(U8(outcome.savedName), (dir / "live.jpg").string());
    EXPECT_EQ(dir.entries(), std::set<std::string>{"live.jpg"});

    struct stat status {};
    ASSERT_EQ(::stat((dir / "live.jpg").c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    // The picture is created as an ordinary file with mode 0666 less the umask.
    EXPECT_EQ(status.st_mode & 0777, 0666 & ~CurrentUmask());

    const auto decoded = DecodeJpeg(dir / "live.jpg");
    ASSERT_TRUE(decoded);
    // Seven columns plus the 50 columns of the band give 57; the height is 512 for any store.
    EXPECT_EQ(decoded->width, 57);
    EXPECT_EQ(decoded->height, 512);
}

TEST(SaveSpectrogram, ToANewFileNameAsItIs)
{
    const ScratchDirectory dir;
    const std::u16string out = U16(dir / "picture.out");
    const SaveOutcome outcome = SaveSpectrogram(SyntheticStore(3), u"/music/song.mp3", out.c_str(), ImageFormat::png);
    EXPECT_TRUE(outcome.saved);
    EXPECT_EQ(outcome.savedName, out);
    EXPECT_EQ(dir.entries(), std::set<std::string>{"picture.out"});
}

TEST(SaveSpectrogram, JpegKeepsTheSizeAndTheColours)
{
    const ScratchDirectory dir;
    const ColumnStore store = ConstantStore(100, 0x00C8'3214);
    const std::u16string out = U16(dir / "wide.jpg");
    ASSERT_TRUE(SaveSpectrogram(store, u"/music/song.mp3", out.c_str(), ImageFormat::jpeg).saved);

    const auto decoded = DecodeJpeg(dir / "wide.jpg");
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->width, 150);
    ASSERT_EQ(decoded->height, 512);
    // JPEG is lossy, so each of the three channels may be off by up to 12.
    auto near = [](uint32_t actual, uint32_t expected) {
        for (int shift = 0; shift <= 16; shift += 8) {
            const int a = static_cast<int>((actual >> shift) & 0xFF), e = static_cast<int>((expected >> shift) & 0xFF);
            if (std::abs(a - e) > 12) return false;
        }
        return true;
    };
    // Away from edges, lines and labels: the spectrogram, then the band.
    EXPECT_PRED2(near, decoded->at(40, 300), 0xC83214u);
    // The width is 150 = 100 columns plus the 50-column band, so x = 125 lies in the band.
    EXPECT_PRED2(near, decoded->at(125, 495), 0x1E0064u);
}

TEST(SaveSpectrogram, PngHoldsExactlyTheComposedPicture)
{
    const ScratchDirectory dir;
    const ColumnStore store = SyntheticStore(20);
    const std::u16string out = U16(dir / "exact.png");
    ASSERT_TRUE(SaveSpectrogram(store, u"/music/song.mp3", out.c_str(), ImageFormat::png).saved);

    const auto composed = ComposePicture(store);
    ASSERT_NE(composed, nullptr);
    const auto decoded = DecodePng(dir / "exact.png");
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->width, 70);
    ASSERT_EQ(decoded->height, 512);
    int differences = 0;
    for (int y = 0; y < 512; ++y) {
        // The composed pixels are masked to 24 bits because stored pixels can carry a top byte
        // (column 1 of a synthetic store does), which the RGB file cannot hold; PNG is lossless,
        // so not a single pixel may differ.
        for (int x = 0; x < 70; ++x) differences += decoded->at(x, y) != (composed->pixels().at(x, y) & 0xFF'FFFF);
    }
    EXPECT_EQ(differences, 0);
}

TEST(SaveSpectrogram, WidePicturesUpToWhatTheFormatHolds)
{
    const struct {
        size_t columns;
        ImageFormat format;
        bool saved;
    } cases[] = {
        {0, ImageFormat::jpeg, true},       // the band alone, 50 x 512
        {40'000, ImageFormat::jpeg, true},  // wider than one Cairo surface
        {65'450, ImageFormat::jpeg, true},  // 65,500: the widest JPEG
        {65'451, ImageFormat::jpeg, false}, {65'451, ImageFormat::png, true},
    };
    for (const auto& c : cases) {
        const bool jpeg = c.format == ImageFormat::jpeg;
        SCOPED_TRACE(std::to_string(c.columns) + (jpeg ? " columns as JPEG" : " columns as PNG"));
        const ScratchDirectory dir;
        fs::create_directory(dir / "music");
        const ColumnStore store = ConstantStore(c.columns, 0x0040'8020);
        // ConstantStore stops early if the store refuses a column, so the test first checks that
        // it holds every column.
        ASSERT_EQ(store.size(), c.columns);
        const std::u16string out = U16(dir.path());
        const std::u16string input = U16(dir / "music" / "song.mp3");

        const SaveOutcome outcome = SaveSpectrogram(store, input, out.c_str(), c.format);
        EXPECT_EQ(outcome.saved, c.saved);
        EXPECT_EQ(outcome.tooWide, !c.saved);
        if (!c.saved) {
            // Refused before any file was made, under both names.
            EXPECT_TRUE(outcome.usedFallback);
            EXPECT_TRUE(outcome.savedName.empty());
            // Only the "music" directory made above may remain, and it must be empty: the fallback
            // beside the input made no file either.
            EXPECT_EQ(dir.entries(), std::set<std::string>{"music"});
            EXPECT_TRUE(fs::is_empty(dir / "music"));
            continue;
        }
        const fs::path saved = dir / (jpeg ? "song.jpg" : "song.png");
        EXPECT_EQ(U8(outcome.savedName), saved.string());
        const auto decoded = jpeg ? DecodeJpeg(saved) : DecodePng(saved);
        ASSERT_TRUE(decoded);
        // Every width is the column count plus 50; with 0 columns the picture is the band alone.
        EXPECT_EQ(decoded->width, static_cast<int>(c.columns) + 50);
        EXPECT_EQ(decoded->height, 512);
    }
}

// The files under `directory`, by their paths relative to it.
std::set<std::string> FilesUnder(const fs::path& directory)
{
    std::set<std::string> files;
    // Directories are skipped, so an empty directory left behind does not show up.
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
        if (!entry.is_directory()) files.insert(fs::relative(entry.path(), directory).string());
    }
    return files;
}

TEST(SaveSpectrogram, FallsBackNextToTheInputOnce)
{
    const struct {
        const char* outPath;  // in the scratch directory; null: no outPath
        const char* input;    // in the scratch directory, whose "in" exists
        ImageFormat format;
        const char* savedAs;  // null: nothing saved
    } cases[] = {
        {"missing/picture.jpg", "in/song.mp3", ImageFormat::jpeg, "in/song.jpg"},
        {"missing/picture.png", "in/track.flac", ImageFormat::png, "in/track..png"},
        {nullptr, "in/song.mp3", ImageFormat::jpeg, "in/song.jpg"},
        {"", "in/song.mp3", ImageFormat::jpeg, "in/song.jpg"},
        {"missing/picture.jpg", "missing/song.mp3", ImageFormat::jpeg, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.outPath ? c.outPath : "(null)") + " for " + c.input);
        const ScratchDirectory dir;
        fs::create_directory(dir / "in");
        // An empty outPath is used as it is.
        const std::u16string out = c.outPath != nullptr && *c.outPath != 0 ? U16(dir / c.outPath) : u"";
        const std::u16string input = U16(dir / c.input);
        // A null output path is passed as a null pointer, not as an empty string.
        const char16_t* outPath = c.outPath != nullptr ? out.c_str() : nullptr;
        const SaveOutcome outcome = SaveSpectrogram(SyntheticStore(2), input, outPath, c.format);

        EXPECT_TRUE(outcome.usedFallback);
        EXPECT_EQ(outcome.saved, c.savedAs != nullptr);
        if (c.savedAs != nullptr) {
            EXPECT_EQ(U8(outcome.savedName), (dir / c.savedAs).string());
            EXPECT_EQ(FilesUnder(dir.path()), std::set<std::string>{c.savedAs});
        } else {
            EXPECT_TRUE(outcome.savedName.empty());
            EXPECT_TRUE(FilesUnder(dir.path()).empty());
        }
    }
}

TEST(SaveSpectrogram, AnInputNameTooShortForTheFallbackSavesNothing)
{
    const ScratchDirectory dir;
    const std::u16string out = U16(dir / "missing" / "picture.jpg");
    // "mp3" is shorter than the four units the fallback cuts, so there is no second name.
    const SaveOutcome outcome = SaveSpectrogram(SyntheticStore(2), u"mp3", out.c_str(), ImageFormat::jpeg);
    EXPECT_FALSE(outcome.saved);
    EXPECT_TRUE(outcome.usedFallback);
    EXPECT_TRUE(dir.entries().empty());
}

TEST(SaveSpectrogram, ReplacesAnExistingFileAtOnce)
{
    const ScratchDirectory dir;
    const fs::path target = dir / "picture.jpg";
    std::ofstream(target) << "old picture";
    struct stat before {};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);
    // The old file stays open, so its contents can be read after the save even if its name now
    // leads elsewhere.
    const int oldFile = ::open(target.c_str(), O_RDONLY);
    ASSERT_GE(oldFile, 0);

    const std::u16string out = U16(target);
    const SaveOutcome outcome = SaveSpectrogram(SyntheticStore(5), u"/music/song.mp3", out.c_str(), ImageFormat::jpeg);
    EXPECT_TRUE(outcome.saved);
    EXPECT_FALSE(outcome.usedFallback);

    // The new picture went to a new file renamed over the old one: the old
    // file was never written to, and nothing else is left in the directory.
    char oldBytes[32] = {};
    // Reads 11 bytes, the length of "old picture", from the old file, which must be unchanged.
    EXPECT_EQ(::pread(oldFile, oldBytes, sizeof oldBytes, 0), 11);
    EXPECT_STREQ(oldBytes, "old picture");
    ::close(oldFile);
    struct stat after {};
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    // A new inode under the same name shows that the picture went to a different file, renamed
    // into place.
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_TRUE(IsJpeg(ReadFile(target)));
    EXPECT_EQ(dir.entries(), std::set<std::string>{"picture.jpg"});
}

TEST(SaveSpectrogram, KeepsASymbolicLinkAndReplacesWhatItLeadsTo)
{
    const ScratchDirectory dir;
    fs::create_directory(dir / "real");
    std::ofstream(dir / "real" / "picture.png") << "old picture";
    fs::create_symlink(dir / "real" / "picture.png", dir / "link.png");

    const std::u16string out = U16(dir / "link.png");
    ASSERT_TRUE(SaveSpectrogram(SyntheticStore(2), u"/music/song.mp3", out.c_str(), ImageFormat::png).saved);
    EXPECT_TRUE(fs::is_symlink(dir / "link.png"));
    EXPECT_TRUE(DecodePng(dir / "real" / "picture.png"));
    // The link itself is kept, and no temporary file is left in either directory.
    EXPECT_EQ(dir.entries(), (std::set<std::string>{"link.png", "real"}));
    EXPECT_EQ(testing::ScratchDirectory::Entries(dir / "real"), std::set<std::string>{"picture.png"});
}

// A write that fails part-way (here: the process may write no file larger
// than 1,000 bytes) leaves the old file as it was and no temporary file.
TEST(SaveSpectrogram, AFailedWriteLeavesTheOldFileAndNoTemporary)
{
    const ScratchDirectory dir;
    const fs::path target = dir / "picture.jpg";
    std::ofstream(target) << "old picture";
    const std::u16string out = U16(target);
    const std::u16string input = U16(dir / "song.mp3");
    const ColumnStore store = SyntheticStore(300);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1000, 1000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // A picture of 300 columns is 350 pixels wide; both the first save and the fallback to
        // song.jpg in the same directory must fail.
        const SaveOutcome outcome = SaveSpectrogram(store, input, out.c_str(), ImageFormat::jpeg);
        ::_exit(!outcome.saved && outcome.usedFallback ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "both saves should have failed";
    EXPECT_EQ(ReadFile(target), "old picture");
    // Only the old file may be left: neither attempt kept a partial or temporary file.
    EXPECT_EQ(dir.entries(), std::set<std::string>{"picture.jpg"});
}

// A device is written in place: it is never replaced by a file, also when
// the library runs as root.
TEST(SaveSpectrogram, AFullDeviceIsAFailedSaveAndStaysADevice)
{
    struct stat status {};
    if (::stat("/dev/full", &status) != 0 || !S_ISCHR(status.st_mode)) GTEST_SKIP() << "no /dev/full here";
    // The entries of /dev before the save, to show that no temporary file was made beside the
    // device.
    const auto before = ScratchDirectory::Entries("/dev");

    const ScratchDirectory dir;
    // The input lies in a missing directory, so the fallback fails as well.
    const std::u16string input = U16(dir / "missing" / "song.mp3");
    const SaveOutcome outcome = SaveSpectrogram(SyntheticStore(4), input, u"/dev/full", ImageFormat::jpeg);
    EXPECT_FALSE(outcome.saved);
    EXPECT_TRUE(outcome.usedFallback);
    ASSERT_EQ(::stat("/dev/full", &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode));
    // No temporary file is left in /dev.
    EXPECT_EQ(ScratchDirectory::Entries("/dev"), before);
    EXPECT_TRUE(dir.entries().empty());
}

TEST(WritePictureFile, WritesIntoAFifoInPlace)
{
    const ScratchDirectory dir;
    const fs::path fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The read end is open before the writer comes, so its open succeeds.
    const int readEnd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(readEnd, 0);

    // Three columns plus the band make a picture 53 pixels wide.
    const auto picture = ComposePicture(SyntheticStore(3));
    ASSERT_NE(picture, nullptr);
    std::atomic<bool> done{false};
    bool saved = false;
    std::thread writer([&] {
        saved = picture->save(U16(fifo), ImageFormat::png);
        done = true;
    });
    std::string received;
    while (true) {
        // Sampled before the read: if the writer had finished and the read then finds nothing, all
        // data has been drained, so nothing written last is lost.
        const bool finished = done;
        char buffer[4096];
        // The read end is non-blocking, so an empty pipe returns at once and the loop yields
        // instead of waiting.
        const ssize_t count = ::read(readEnd, buffer, sizeof buffer);
        if (count > 0) {
            received.append(buffer, static_cast<size_t>(count));
        } else if (finished) {
            break;
        } else {
            std::this_thread::yield();
        }
    }
    writer.join();
    ::close(readEnd);

    EXPECT_TRUE(saved);
    EXPECT_TRUE(fs::is_fifo(fifo));
    // The FIFO is still a FIFO and nothing else was created beside it.
    EXPECT_EQ(dir.entries(), std::set<std::string>{"pipe"});
    std::ofstream(dir / "received.png", std::ios::binary) << received;
    const auto decoded = DecodePng(dir / "received.png");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 53);
}

TEST(WritePictureFile, AFifoWithoutAReaderFailsAtOnce)
{
    const ScratchDirectory dir;
    const fs::path fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto picture = ComposePicture(SyntheticStore(3));
    ASSERT_NE(picture, nullptr);
    // With no reader, the open fails and the save returns false instead of waiting for one.
    EXPECT_FALSE(picture->save(U16(fifo), ImageFormat::jpeg));
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(dir.entries(), std::set<std::string>{"pipe"});
}

TEST(WritePictureFile, RefusesNamesThatNameNoFile)
{
    const ScratchDirectory dir;
    fs::create_directory(dir / "folder");
    const std::u16string base = U16(dir.path());
    const struct {
        std::u16string name;
        const char* why;
    } cases[] = {
        {u"", "empty"},
        {base + u"/bad\xD800name.png", "an unpaired surrogate"},
        {base + std::u16string(u"/nul\0name.png", 13), "an embedded zero"},
        {base + u"/folder", "an existing directory"},
        {base + u"/folder/", "a name ending in a separator"},
        {base + u"/missing/picture.png", "a missing directory"},
    };
    const auto picture = ComposePicture(SyntheticStore(1));
    ASSERT_NE(picture, nullptr);
    for (const auto& c : cases) {
        EXPECT_FALSE(picture->save(c.name, ImageFormat::png)) << c.why;
        // Each refused name must leave the directory as it was, "folder" included, with nothing
        // created inside it.
        EXPECT_EQ(dir.entries(), std::set<std::string>{"folder"}) << c.why;
        EXPECT_TRUE(fs::is_empty(dir / "folder")) << c.why;
    }
}

}  // namespace
}  // namespace quelvane
