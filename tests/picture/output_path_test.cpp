/*
 * Tests how the name of the saved picture is built from the input path and the output path.
 * BuildOutputPathFor takes the directory decision and the separator as arguments, so the
 * table-driven cases run without touching the disk and can use either separator convention.
 * BuildFallbackPath makes the name beside the input, and BuildOutputPath checks the real file
 * system to decide whether the output path is a directory. A name may have at most 259 UTF-16
 * units; any longer name gives nullopt.
 */
#include "picture/output_path.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/utf16.h"

namespace quelvane {
namespace {

struct NamingCase {
    const char* name;
    std::u16string path;
    std::u16string outPath;
    bool outPathIsDirectory;
    char16_t separator;
    std::optional<std::u16string> expected;
};

// Lets googletest print a case by its name in failure messages instead of dumping the struct's
// bytes.
void PrintTo(const NamingCase& c, std::ostream* os)
{
    *os << c.name;
}

class OutputName : public testing::TestWithParam<NamingCase> {};

TEST_P(OutputName, FollowsTheNamingRules)
{
    const NamingCase& c = GetParam();
    // The output path is taken as a directory only when the case says so; otherwise it is returned
    // unchanged, as long as it fits the length limit.
    EXPECT_EQ(BuildOutputPathFor(c.path, c.outPath, c.outPathIsDirectory, c.separator), c.expected);
}

std::u16string Units(size_t count)
{
    // Builds names of an exact length in UTF-16 units for the limit cases.
    return std::u16string(count, u'x');
}

// With "E:\pics" (7 units), the separator and ".jpg", a base name of 247
// units gives a name of exactly 259 units.
const std::vector<NamingCase> namingCases = {
    {"intoDirectory", u"D:\\music\\live.set.mp3", u"E:\\pics", true, u'\\', u"E:\\pics\\live.jpg"},
    {"fileNotYetThere", u"D:\\music\\live.set.mp3", u"E:\\pics\\spectrum.jpg", false, u'\\', u"E:\\pics\\spectrum.jpg"},
    {"noExtensionAdded", u"D:\\music\\live.mp3", u"E:\\pics\\spectrum", false, u'\\', u"E:\\pics\\spectrum"},
    {"baseEndsAtFirstDot", u"D:\\music\\my.song.mp3", u"E:\\pics", true, u'\\', u"E:\\pics\\my.jpg"},
    {"leadingDot", u"D:\\music\\.hidden.mp3", u"E:\\pics", true, u'\\', u"E:\\pics\\.jpg"},
    {"driveRootDoublesSeparator", u"D:\\music\\live.mp3", u"E:\\", true, u'\\', u"E:\\\\live.jpg"},
    {"emptyOutPathNotADirectory", u"D:\\music\\live.mp3", u"", false, u'\\', u""},
    {"dotBeforeLastSeparatorIgnored", u"D:\\music.d\\live.mp3", u"E:\\pics", true, u'\\', u"E:\\pics\\live.jpg"},
    {"noDotTakesTheRest", u"D:\\music.d\\live", u"E:\\pics", true, u'\\', u"E:\\pics\\live.jpg"},
    {"noSeparatorReadsFromStart", u"live.set.mp3", u"E:\\pics", true, u'\\', u"E:\\pics\\live.jpg"},
    {"pathEndsInSeparator", u"D:\\music\\", u"E:\\pics", true, u'\\', u"E:\\pics\\.jpg"},
    {"emptyPath", u"", u"E:\\pics", true, u'\\', u"E:\\pics\\.jpg"},
    {"slashIsOrdinaryUnderBackslash", u"D:\\music/live.mp3", u"E:\\pics", true, u'\\', u"E:\\pics\\music/live.jpg"},
    {"backslashIsOrdinaryUnderSlash", u"/music/a\\b.mp3", u"/pics", true, u'/', u"/pics/a\\b.jpg"},
    {"slashSeparator", u"/home/ann/music/live.set.mp3", u"/tmp/pics", true, u'/', u"/tmp/pics/live.jpg"},
    {"nonAscii", u"D:\\Musik\\Gr\u00F6\u00DFe \U0001F3B5.mp3", u"E:\\Bilder \u00E9t\u00E9", true, u'\\',
     u"E:\\Bilder \u00E9t\u00E9\\Gr\u00F6\u00DFe \U0001F3B5.jpg"},
    {"outPathOfMaxLength", u"D:\\live.mp3", Units(259), false, u'\\', Units(259)},
    {"outPathTooLong", u"D:\\live.mp3", Units(260), false, u'\\', std::nullopt},
    {"directoryNameOfMaxLength", u"D:\\" + Units(247) + u".mp3", u"E:\\pics", true, u'\\',
     u"E:\\pics\\" + Units(247) + u".jpg"},
    {"directoryNameTooLong", u"D:\\" + Units(248) + u".mp3", u"E:\\pics", true, u'\\', std::nullopt},
    // A unit outside the basic plane counts twice.
    {"surrogatePairCountsTwice", u"D:\\" + Units(246) + u"\U0001F3B5.mp3", u"E:\\pics", true, u'\\', std::nullopt},
};

// The generator names each instance after its case, so a failure reads as, for example,
// Cases/OutputName.FollowsTheNamingRules/leadingDot; the case names must therefore stay unique
// identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, OutputName, testing::ValuesIn(namingCases),
                         [](const testing::TestParamInfo<NamingCase>& info) { return std::string(info.param.name); });

TEST(OutputName, TakesTheExtensionItIsGiven)
{
    // The extension is used only when a name is built inside a directory; a file output path keeps
    // its own extension.
    EXPECT_EQ(BuildOutputPathFor(u"/music/live.set.mp3", u"/pics", true, u'/', u".png"), u"/pics/live.png");
    EXPECT_EQ(BuildOutputPathFor(u"/music/live.set.mp3", u"/pics/x.jpg", false, u'/', u".png"), u"/pics/x.jpg");
}

struct FallbackCase {
    std::u16string path;
    std::optional<std::u16string> expected;
};

TEST(FallbackName, CutsTheLastFourUnitsAndAppendsTheExtension)
{
    const std::vector<FallbackCase> cases = {
        {u"D:\\music\\song.mp3", u"D:\\music\\song.jpg"},
        {u"D:\\a\\track.flac", u"D:\\a\\track..jpg"},  // the cut looks for no dot
        {u"song.mp3", u"song.jpg"},
        {u"/home/ann/Gr\u00F6\u00DFe.mp3", u"/home/ann/Gr\u00F6\u00DFe.jpg"},
        {u".mp3", u".jpg"},
        {u"mp3", std::nullopt},
        {u"", std::nullopt},
        {Units(255) + u".mp3", Units(255) + u".jpg"},
        {Units(256) + u".mp3", std::nullopt},
    };
    for (const FallbackCase& c : cases) {
        // Worked limit: 255 units plus ".mp3" is 259 units, and the cut-and-append keeps it at
        // 259, which fits; with 256 units the result would be 260 units and is refused. "mp3" and
        // the empty path are shorter than the four units to cut, so they give nullopt.
        EXPECT_EQ(BuildFallbackPath(c.path), c.expected) << "path of " << c.path.size() << " units";
    }
    EXPECT_EQ(BuildFallbackPath(u"/music/song.mp3", u".png"), u"/music/song.png");
}

// BuildOutputPath against a real directory tree.
class OutputNameOnDisk : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable buffer.
        std::string pattern = (std::filesystem::temp_directory_path() / "quelvane-naming-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // root_ is set only after mkdtemp succeeds; a failed ASSERT returns early and leaves it
        // empty, so TearDown removes nothing.
        root_ = pattern;
    }
    void TearDown() override
    {
        if (!root_.empty()) std::filesystem::remove_all(root_);
    }

    // `relative` under the temporary directory, as the UTF-16 the host passes.
    std::u16string Wide(const std::string& relative = "") const
    {
        const std::string native = relative.empty() ? root_.string() : (root_ / relative).string();
        // value() throws if the native path is not valid UTF-8, which fails the test instead of
        // passing a wrong name.
        return Utf8ToUtf16(native).value();
    }

    std::filesystem::path root_;
};

TEST_F(OutputNameOnDisk, ExistingDirectoryReceivesTheBaseName)
{
    // The path exists and is a directory, so the base name up to the first dot, "live", is joined
    // with "/".
    EXPECT_EQ(BuildOutputPath(u"/music/live.set.mp3", Wide().c_str()), Wide() + u"/live.jpg");
}

TEST_F(OutputNameOnDisk, DirectoryWithTrailingSeparatorGivesADoubledSeparator)
{
    // The trailing separator is kept and another is appended, as in the drive-root case of the
    // table.
    EXPECT_EQ(BuildOutputPath(u"/music/live.mp3", (Wide() + u"/").c_str()), Wide() + u"//live.jpg");
}

TEST_F(OutputNameOnDisk, FileNotYetThereIsTheNameItself)
{
    const std::u16string out = Wide("spectrum.jpg");
    EXPECT_EQ(BuildOutputPath(u"/music/live.mp3", out.c_str()), out);
}

TEST_F(OutputNameOnDisk, ExistingFileIsTheNameItself)
{
    // The file exists but is not a directory, so the output path is used as it is.
    std::ofstream(root_ / "old.jpg") << "x";
    const std::u16string out = Wide("old.jpg");
    EXPECT_EQ(BuildOutputPath(u"/music/live.mp3", out.c_str()), out);
}

TEST_F(OutputNameOnDisk, SymbolicLinkToADirectoryCountsAsADirectory)
{
    std::filesystem::create_directory(root_ / "pics");
    std::filesystem::create_directory_symlink(root_ / "pics", root_ / "link");
    // The directory check follows the link, so a link to a directory is treated as the directory.
    EXPECT_EQ(BuildOutputPath(u"/music/live.mp3", Wide("link").c_str()), Wide("link") + u"/live.jpg");
}

TEST_F(OutputNameOnDisk, NonAsciiDirectoryAndInputName)
{
    const std::string directory = "Bilder \xC3\xA9t\xC3\xA9 \xF0\x9F\x8E\xB5";  // "Bilder été 🎵" in UTF-8
    std::filesystem::create_directory(root_ / directory);
    EXPECT_EQ(BuildOutputPath(u"/Musik/Gr\u00F6\u00DFe.live.mp3", Wide(directory).c_str()),
              Wide(directory) + u"/Gr\u00F6\u00DFe.jpg");
}

TEST_F(OutputNameOnDisk, EmptyOutPathIsNoDirectory)
{
    // An empty output path is not a directory and comes back as an empty name, unlike a null
    // output path, which gives nullopt.
    EXPECT_EQ(BuildOutputPath(u"/music/live.mp3", u""), u"");
}

TEST(OutputNameWithoutOutPath, NullOutPathHasNoName)
{
    EXPECT_EQ(BuildOutputPath(u"/music/live.mp3", nullptr), std::nullopt);
}

}  // namespace
}  // namespace quelvane
