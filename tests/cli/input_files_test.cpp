// Walking the folders on the command line for MPEG audio files.
#include "input_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace quelvane::cli {
namespace {

namespace fs = std::filesystem;

// Fixture that gives each test its own scratch folder under the system temp directory, and removes
// it both before and after the test.
class InputFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder name joins the run's random seed and the test's name, so each test in a run
        // gets its own folder; for example, seed 42 gives
        // "quelvane-input-42-ANameThatIsNotUtf8HasNoWideForm".
        root_ = fs::temp_directory_path() /
                ("quelvane-input-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an earlier run with the same seed is cleared first, so its files cannot
        // turn up in the collected list.
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    // Writes a one-byte file at a path under root_ and creates any missing parent folders; that
    // single byte is why the walking test expects a size of 1 for every file.
    fs::path Make(const std::string& relative)
    {
        const fs::path path = root_ / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "x";
        return path;
    }

    std::vector<std::string> Relative(const std::vector<InputFile>& files)
    {
        std::vector<std::string> names;
        // lexically_relative compares path text only, so this gives names like "b/1.MP3" only
        // because every collected path is written as starting with root_.
        for (const InputFile& file : files) names.push_back(file.path.lexically_relative(root_).native());
        return names;
    }

    fs::path root_;
};

TEST(IsAudioName, KnowsTheCommonAudioExtensionsInAnyCase)
{
    // Each pair is a name and whether it counts as audio. Only the last extension matters, as
    // "a.mp3.txt" shows, and a bare ".mp3" has no extension at all.
    const std::vector<std::pair<const char*, bool>> cases = {
        {"a.mp3", true},   {"a.MP3", true},  {"a.Mp2", true},   {"a.mp1", true},  {"a.mpa", true},
        {"a.flac", true},  {"a.WAV", true},  {"a.aiff", true},  {"a.m4a", true},  {"a.ogg", true},
        {"a.opus", true},  {"a.wma", true},  {"a.wv", true},    {"a.ape", true},  {"a.mp4", true},
        {"a.jpg", false},  {"a.txt", false}, {"a.cue", false},  {"mp3", false},   {"a.mp3.txt", false},
        {".mp3", false},  // a hidden file named "mp3", not an extension
    };
    // The name is streamed into the failure message so a failing case can be told apart.
    for (const auto& [name, expected] : cases) EXPECT_EQ(IsAudioName(name), expected) << name;
}

TEST_F(InputFiles, WalksSubfoldersInSortedOrderAndSkipsOtherFiles)
{
    // Mixes upper-case extensions, non-audio files, nested and non-ASCII folders, and hidden names
    // that still end in an audio extension.
    for (const char* name : {"b/2.mp3", "b/1.MP3", "a.mp2", "c/d/e.flac", "c/cover.jpg", "notes.txt", "b/sub/x.mp1",
                             "歌曲/曲.mp3", "Émoji 🎵/x.mp3", ".hidden/y.mp3", "b/._1.MP3", "b/.2.mp3"}) {
        Make(name);
    }
    // Hidden files and folders, macOS's "._" companions among them, are left out.
    const std::vector<std::string> expected = {"a.mp2", "b/1.MP3",    "b/2.mp3",        "b/sub/x.mp1",
                                               "c/d/e.flac", "Émoji 🎵/x.mp3", "歌曲/曲.mp3"};
    // The expected list is in byte order of the UTF-8 names: "c/d/e.flac" sorts before "Émoji",
    // whose first byte 0xC3 is above 'c', and the CJK folder, which starts with 0xE6, comes last.
    const auto files = CollectInputFiles({root_.native()});
    EXPECT_EQ(Relative(files), expected);
    for (const InputFile& file : files) {
        EXPECT_TRUE(file.problem.empty()) << file.path;
        // Every name here is valid UTF-8, so each one must have a wide form.
        EXPECT_TRUE(file.wide) << file.path;
        EXPECT_EQ(file.size, 1u) << file.path;
    }
}

TEST_F(InputFiles, KeepsTheOrderOfTheArgumentsAndTakesNamedFilesWhateverTheirExtension)
{
    Make("z.mp3");
    Make("dir/y.mp3");
    Make("notes.txt");
    // The arguments are a file, a folder, a non-audio file named directly and a path that does not
    // exist. The result keeps that order and expands the folder in its own place.
    const auto files = CollectInputFiles({(root_ / "z.mp3").native(), (root_ / "dir").native(),
                                          (root_ / "notes.txt").native(), (root_ / "missing.mp3").native()});
    EXPECT_EQ(Relative(files), (std::vector<std::string>{"z.mp3", "dir/y.mp3", "notes.txt", "missing.mp3"}));
    // A missing file is for the analysis to report: it may name a device or
    // a file that appears later.
    for (const InputFile& file : files) EXPECT_TRUE(file.problem.empty()) << file.path;
}

TEST_F(InputFiles, AFolderWithoutAudioIsAProblemInItsPlace)
{
    Make("empty/notes.txt");
    Make("x.mp3");
    const auto files = CollectInputFiles({(root_ / "empty").native(), (root_ / "x.mp3").native()});
    // ASSERT, not EXPECT, because the indexing below would read out of range if fewer than two
    // entries came back.
    ASSERT_EQ(files.size(), 2u);
    // The empty folder is not dropped. It keeps its slot in the argument order and carries the
    // problem text instead.
    EXPECT_EQ(files[0].problem, "no audio file in this folder");
    EXPECT_TRUE(files[1].problem.empty());
}

TEST_F(InputFiles, ANameThatIsNotUtf8HasNoWideForm)
{
    // 0xFF can never occur in UTF-8, so this name has no wide form, yet it is still collected
    // without a problem.
    Make("bad\xFF.mp3");
    const auto files = CollectInputFiles({root_.native()});
    ASSERT_EQ(files.size(), 1u);
    EXPECT_FALSE(files[0].wide);
    EXPECT_TRUE(files[0].problem.empty());
}

TEST_F(InputFiles, FollowsLinksToFoldersOnceAndNeverLoops)
{
    Make("music/a.mp3");
    Make("elsewhere/b.mp3");
    // "loop" points back at root_, so a walk that followed every link without remembering where it
    // had been would never end.
    fs::create_directory_symlink(root_, root_ / "music" / "loop");
    fs::create_directory_symlink(root_ / "elsewhere", root_ / "music" / "linked");
    fs::create_symlink(root_ / "elsewhere" / "b.mp3", root_ / "music" / "c.mp3");
    // Each file appears once. "linked" sorts before "loop", so elsewhere has already been walked
    // when loop leads back to root_, and nothing more is listed through loop. The file link c.mp3
    // is kept under its own name.
    EXPECT_EQ(Relative(CollectInputFiles({(root_ / "music").native()})),
              (std::vector<std::string>{"music/a.mp3", "music/c.mp3", "music/linked/b.mp3"}));
}

}  // namespace
}  // namespace quelvane::cli
