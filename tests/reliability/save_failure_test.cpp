// Saving fails at the export: a full disk, an output folder that is a file,
// names too long to write. The picture then goes to the fallback name next
// to the input, or nowhere; no partial or temporary file is left anywhere;
// the result is the decoding's; a device stays a device.
#include "quelvane.h"

#include <gtest/gtest.h>

#include <functional>

#include "reliability_support.h"

namespace quelvane {
namespace {

using namespace testing;

std::set<std::string> DeviceNames()
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator("/dev")) names.insert(entry.path().filename().string());
    return names;
}

struct SaveCase {
    const char* name;
    // Lays out the scratch folder; returns outPath.
    std::function<std::u16string(const Scratch&)> prepare;
    // The length of the input's whole path in UTF-16 units; 0 for song.mp3.
    size_t inputUnits;
    // What the scratch folder holds afterwards ("<input>" and "<fallback>"
    // stand for the input's name and its fallback picture name), and the
    // name the picture went to ("" for none).
    std::set<std::string> after;
    const char* picture;
};

// An input named so that its whole path has `units` units, and the names
// that stand for it in a case.
struct InputName {
    std::string input;
    std::string fallback;
};

InputName NameInput(const Scratch& scratch, size_t units)
{
    if (units == 0) return {"song.mp3", "song.jpg"};
    const std::string stem(units - scratch.path().string().size() - 1 - 4, 'b');
    return {stem + ".mp3", stem + ".jpg"};
}

std::string Substitute(const std::string& name, const InputName& input)
{
    if (name == "<input>") return input.input;
    if (name == "<fallback>") return input.fallback;
    return name;
}

std::u16string MakeFolder(const Scratch& s)
{
    fs::create_directory(s / "out");
    return U16(s / "out");
}

// The output names are the input path's length plus four units ("/out"):
// an input path of 257 units leaves room for the fallback name only, one
// of 262 units for no name at all.
const SaveCase saveCases[] = {
    {"full_disk_goes_to_the_fallback", [](const Scratch&) { return std::u16string(u"/dev/full"); }, 0,
     {"<input>", "<fallback>"}, "<fallback>"},
    {"full_disk_and_no_fallback_saves_nothing",
     [](const Scratch& s) {
         fs::create_directory(s / "song.jpg");
         return std::u16string(u"/dev/full");
     },
     0, {"<input>", "<fallback>"}, ""},
    {"output_folder_is_a_file",
     [](const Scratch& s) {
         WriteBytes(s / "pictures", "a file, not a folder");
         return U16(s / "pictures" / "out.jpg");
     },
     0, {"<input>", "pictures", "<fallback>"}, "<fallback>"},
    {"output_name_too_long",
     [](const Scratch& s) { return U16(s.path()) + u"/" + std::u16string(250, u'n') + u".jpg"; }, 0,
     {"<input>", "<fallback>"}, "<fallback>"},
    {"folder_and_base_name_too_long", MakeFolder, 257, {"<input>", "out", "<fallback>"}, "<fallback>"},
    {"every_name_too_long", MakeFolder, 262, {"<input>", "out"}, ""},
};

void PrintTo(const SaveCase& c, std::ostream* out)
{
    *out << c.name;
}

class SaveFailure : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SaveFailure, TheResultIsTheDecodingsAndNothingPartialRemains)
{
    const SaveCase& c = GetParam();
    if (!IsCharacterDevice("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    const auto devices = DeviceNames();
    const Scratch scratch;
    const InputName names = NameInput(scratch, c.inputUnits);
    const fs::path input = scratch / names.input;
    fs::copy_file(Fixture("noise44_lp16.mp3"), input);
    const std::u16string outPath = c.prepare(scratch);

    EXPECT_EQ(DarwFreqPicture(U16(input).c_str(), outPath.c_str(), 1, 20), 0);

    std::set<std::string> after;
    for (const auto& name : c.after) after.insert(Substitute(name, names));
    EXPECT_EQ(scratch.entries(), after);
    if (*c.picture) {
        EXPECT_EQ(JpegSize(ReadBytes(scratch / Substitute(c.picture, names))), std::make_pair(70, 512));
    }
    // A file named as the output folder is left as it was.
    if (fs::is_regular_file(scratch / "pictures")) {
        EXPECT_EQ(ReadBytes(scratch / "pictures"), "a file, not a folder");
    }
    EXPECT_TRUE(IsCharacterDevice("/dev/full"));
    EXPECT_EQ(DeviceNames(), devices);
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveFailure, ::testing::ValuesIn(saveCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A file that fails to decode is still 1 when the picture cannot be saved
// at all, and 0 stays 0 for a file without frames.
TEST(SaveFailure, NeitherResultDependsOnTheSave)
{
    if (!IsCharacterDevice("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    const Scratch scratch;
    for (const char* name : {"empty.mp3", "text.txt"}) {
        const fs::path input = scratch / name;
        fs::copy_file(Fixture(name), input);
        fs::create_directory(scratch / (fs::path(name).stem().string() + ".jpg"));
        EXPECT_EQ(DarwFreqPicture(U16(input).c_str(), u"/dev/full", 0, 0), 0) << name;
    }
    EXPECT_EQ(DarwFreqPicture(U16(scratch / "missing.mp3").c_str(), u"/dev/full", 0, 0), 1);
    EXPECT_EQ(scratch.entries(), (std::set<std::string>{"empty.mp3", "empty.jpg", "text.txt", "text.jpg"}));
}

}  // namespace
}  // namespace quelvane
