// Where the tool saves pictures: the plan from -o and the format flags, the
// name of each file's picture, and two files whose pictures take one name.
#include "picture_names.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace quelvane::cli {
namespace {

namespace fs = std::filesystem;

// Sets only path and folder. An empty folder marks a file named directly, whose picture name
// mirrors no folders.
InputFile Input(const std::string& path, const std::string& folder = {})
{
    InputFile file;
    file.path = path;
    file.folder = folder;
    return file;
}

TEST(FormatOfName, KnowsJpegAndPngInAnyCase)
{
    // Case is ignored and only the last extension counts; an unknown extension or none gives
    // nullopt.
    const std::vector<std::pair<const char*, std::optional<ImageFormat>>> cases = {
        {"x.png", ImageFormat::png},   {"x.PNG", ImageFormat::png},  {"x.jpg", ImageFormat::jpeg},
        {"x.JPeG", ImageFormat::jpeg}, {"x.gif", std::nullopt},      {"x", std::nullopt},
        {"x.png.txt", std::nullopt},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(FormatOfName(name), expected) << name;
}

TEST(PlanPictures, TheFormatFollowsTheOutputNameAndAContradictionIsWrongUsage)
{
    // out is the -o argument and asked is the format flag.
    struct Case {
        std::optional<std::string> out;
        std::optional<ImageFormat> asked;
        std::optional<ImageFormat> format;  // nullopt: wrong usage
    };
    // A known extension on -o fixes the format, and a flag that disagrees is refused. Without a
    // known extension the flag decides, and with neither the format is JPEG, as the "picture" row
    // shows.
    const std::vector<Case> cases = {
        {"x.png", std::nullopt, ImageFormat::png},
        {"x.PNG", ImageFormat::png, ImageFormat::png},
        {"x.png", ImageFormat::jpeg, std::nullopt},
        {"y.jpg", ImageFormat::png, std::nullopt},
        {"y.jpeg", std::nullopt, ImageFormat::jpeg},
        {"picture", ImageFormat::png, ImageFormat::png},  // no known extension: the flag decides
        {"picture", std::nullopt, ImageFormat::jpeg},
        {std::nullopt, ImageFormat::png, ImageFormat::png},
    };
    for (const Case& c : cases) {
        const auto plan = PlanPictures({Input("/music/a.mp3")}, c.out, c.asked);
        const std::string label = c.out.value_or("(none)");
        if (!c.format) {
            EXPECT_TRUE(std::holds_alternative<std::string>(plan)) << label;
            continue;
        }
        // When the plan fails it holds the error text, which is printed after the label.
        ASSERT_TRUE(std::holds_alternative<PicturePlan>(plan)) << label << ": " << std::get<std::string>(plan);
        EXPECT_EQ(std::get<PicturePlan>(plan).format, *c.format) << label;
    }
}

TEST(PlanPictures, SeveralFilesOrAFolderNeedAnExistingFolder)
{
    // A path expected not to exist. Two inputs, or one input found inside a folder, both need -o
    // to name an existing folder, so each call returns error text.
    const fs::path missing = fs::temp_directory_path() / "quelvane-no-such-folder";
    EXPECT_TRUE(std::holds_alternative<std::string>(
        PlanPictures({Input("/m/a.mp3"), Input("/m/b.mp3")}, missing.native(), std::nullopt)));
    EXPECT_TRUE(std::holds_alternative<std::string>(
        PlanPictures({Input("/m/a.mp3", "/m")}, missing.native(), std::nullopt)));
    InputFile standardInput = Input("-");
    standardInput.standardInput = true;
    // Standard input has no path to put a picture beside, so it is refused without -o and accepted
    // with an explicit file name.
    EXPECT_TRUE(std::holds_alternative<std::string>(PlanPictures({standardInput}, std::nullopt, std::nullopt)));
    EXPECT_TRUE(std::holds_alternative<PicturePlan>(PlanPictures({standardInput}, "x.png", std::nullopt)));
}

TEST(PictureName, KeepsTheWholeNameAndMirrorsTheFolders)
{
    const fs::path out = fs::temp_directory_path();
    // A besideInput plan leaves its folder member empty.
    const PicturePlan beside{PicturePlace::besideInput, {}, ImageFormat::jpeg};
    const PicturePlan into{PicturePlace::intoFolder, out, ImageFormat::png};
    struct Case {
        InputFile input;
        const PicturePlan& plan;
        fs::path expected;
    };
    // Into a folder, the input's path below its own folder is mirrored under out. Only an audio
    // extension is swapped, so the dots in "Vol. 2" and the ".txt" of notes.txt stay. "/lib/"
    // leaves an empty stem and gives ".png".
    const std::vector<Case> cases = {
        {Input("/lib/A/01. Come Together.mp3", "/lib"), into, out / "A/01. Come Together.png"},
        {Input("/lib/B/01. Help!.mp3", "/lib"), into, out / "B/01. Help!.png"},
        {Input("/lib/Artist - Vol. 2 - Song.MP3", "/lib"), into, out / "Artist - Vol. 2 - Song.png"},
        {Input("/lib/", "/lib"), into, out / ".png"},
        {Input("/elsewhere/song.mp3"), into, out / "song.png"},
        {Input("music/Artist - Vol. 2 - Song.mp3"), beside, "music/Artist - Vol. 2 - Song.jpg"},
        {Input("song.mp2"), beside, "song.jpg"},
        {Input("/m/notes.txt"), beside, "/m/notes.txt.jpg"},  // not an audio extension: kept
        {Input("/m/noextension"), beside, "/m/noextension.jpg"},
    };
    for (const Case& c : cases) EXPECT_EQ(PictureName(c.input, c.plan), c.expected) << c.input.path;
}

TEST(FindNameClashes, TheSecondFileOfANameClashesWithTheFirst)
{
    // /m/a.mp3 and /m/a.mp2 both map to /m/a.jpg. /n/a.mp3 maps to another folder, so it does not
    // clash.
    const std::vector<InputFile> files = {Input("/m/a.mp3"), Input("/m/a.mp2"), Input("/m/b.mp3"), Input("/n/a.mp3")};
    const PicturePlan beside{PicturePlace::besideInput, {}, ImageFormat::jpeg};
    std::vector<fs::path> names;
    for (const InputFile& file : files) names.push_back(PictureName(file, beside));
    // Each entry is the index of the earlier file that has the same picture name, or nullopt; the
    // first holder of a name is never the clash.
    EXPECT_EQ(FindNameClashes(files, names),
              (std::vector<std::optional<size_t>>{std::nullopt, 0, std::nullopt, std::nullopt}));

    std::vector<InputFile> withProblem = files;
    // A file with a problem does not hold its name, so the a.mp2 entry no longer finds an earlier
    // holder.
    withProblem[0].problem = "no MPEG audio file in this folder";
    EXPECT_EQ(FindNameClashes(withProblem, names)[1], std::nullopt);
}

}  // namespace
}  // namespace quelvane::cli
