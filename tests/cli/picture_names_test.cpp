// Two inputs whose pictures would be saved under one name.
#include "picture_command.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/utf16.h"

namespace quelvane::cli {
namespace {

namespace fs = std::filesystem;

std::vector<InputFile> Inputs(const std::vector<std::string>& paths)
{
    std::vector<InputFile> files;
    for (const std::string& path : paths) {
        InputFile file;
        file.path = path;
        file.wide = Utf8ToUtf16(path);
        files.push_back(file);
    }
    return files;
}

TEST(FindNameClashes, InAFolderNamesStopAtTheFirstDot)
{
    const std::u16string folder = *Utf8ToUtf16(fs::temp_directory_path().native());
    std::vector<std::u16string> names;
    const auto clashes = FindNameClashes(Inputs({"/music/01. Intro.mp3", "/music/02. Song.mp3", "/music/01. Outro.mp3",
                                                 "/other/02. Song.mp3"}),
                                         &folder, ImageFormat::jpeg, &names);
    EXPECT_EQ(clashes, (std::vector<std::optional<size_t>>{std::nullopt, std::nullopt, 0, 1}));
    EXPECT_EQ(names[0], folder + u"/01.jpg");
}

TEST(FindNameClashes, NextToTheInputTheExtensionIsReplaced)
{
    std::vector<std::u16string> names;
    const auto clashes =
        FindNameClashes(Inputs({"/m/a.mp3", "/m/a.mp2", "/m/b.mp3", "/n/a.mp3"}), nullptr, ImageFormat::png, &names);
    EXPECT_EQ(clashes, (std::vector<std::optional<size_t>>{std::nullopt, 0, std::nullopt, std::nullopt}));
    EXPECT_EQ(names[0], u"/m/a.png");
}

TEST(FindNameClashes, InputsWithoutAUsableNameTakeNone)
{
    std::vector<InputFile> files = Inputs({"/m/a.mp3", "/m/a.mp3", "/m/a.mp3"});
    files[0].wide.reset();
    files[1].problem = "no MPEG audio file in this folder";
    const auto clashes = FindNameClashes(files, nullptr, ImageFormat::jpeg);
    EXPECT_EQ(clashes, (std::vector<std::optional<size_t>>{std::nullopt, std::nullopt, std::nullopt}));
}

}  // namespace
}  // namespace quelvane::cli
