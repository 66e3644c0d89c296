/*
 * Decides, before anything is drawn, where each file's picture is saved and in which format.
 * PlanPictures turns -o and --png/--jpeg into one PicturePlan or a usage message, PictureName
 * applies that plan to each input, and FindNameClashes compares the resulting names so that a
 * second file aiming at a name already taken can be reported. An -o counts as a folder only if it
 * already exists as one when the plan is made.
 */
#include "picture_names.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace quelvane::cli {

namespace fs = std::filesystem;

namespace {

std::string Lowercase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

const char* ExtensionOf(ImageFormat format)
{
    return format == ImageFormat::png ? ".png" : ".jpg";
}

bool IsFolder(const fs::path& path)
{
    // Any error, such as a missing path or denied access, reads as not a folder, so -o is then
    // taken as a file name.
    std::error_code ignored;
    return fs::is_directory(path, ignored);
}

}  // namespace

std::optional<ImageFormat> FormatOfName(const fs::path& name)
{
    // Compared in lowercase, so "Cover.JPG" and "x.Jpeg" both ask for JPEG.
    const std::string extension = Lowercase(name.extension().native());
    if (extension == ".jpg" || extension == ".jpeg") return ImageFormat::jpeg;
    if (extension == ".png") return ImageFormat::png;
    return std::nullopt;
}

std::variant<PicturePlan, std::string> PlanPictures(const std::vector<InputFile>& files,
                                                    const std::optional<std::string>& out,
                                                    std::optional<ImageFormat> asked, ImageFormat byDefault)
{
    PicturePlan plan;
    // The asked format beats the default here; for -o FILE the name's own extension may still set
    // it below.
    plan.format = asked.value_or(byDefault);
    const bool anyStandardInput =
        std::any_of(files.begin(), files.end(), [](const InputFile& file) { return file.standardInput; });
    if (!out) {
        if (anyStandardInput) return std::string("a picture of standard input needs its name: -o FILE");
        return plan;
    }
    plan.out = *out;
    const bool anyFolderArgument =
        std::any_of(files.begin(), files.end(), [](const InputFile& file) { return !file.folder.empty(); });
    // An existing folder takes the pictures of any number of inputs.
    if (IsFolder(plan.out)) {
        if (anyStandardInput) return std::string("a picture of standard input needs its name: -o FILE");
        plan.place = PicturePlace::intoFolder;
        return plan;
    }
    // An -o that is no folder names one file, which cannot hold several pictures.
    if (files.size() > 1 || anyFolderArgument) {
        return "-o " + *out + ": with several files or a folder, -o must be an existing folder";
    }
    plan.place = PicturePlace::asFile;
    // Only a known extension sets the format; a name such as "out.bmp" keeps the asked or default
    // format and is used unchanged.
    if (const auto named = FormatOfName(plan.out)) {
        if (asked && *asked != *named) {
            return "-o " + *out + ": the name asks for " + (*named == ImageFormat::png ? "PNG" : "JPEG") +
                   ", but " + (*asked == ImageFormat::png ? "--png" : "--jpeg") + " was given";
        }
        plan.format = *named;
    }
    return plan;
}

fs::path PictureName(const InputFile& file, const PicturePlan& plan)
{
    if (plan.place == PicturePlace::asFile) return plan.out;
    fs::path name = file.path.filename();
    // "song.mp3" becomes "song.jpg", while a name IsAudioName rejects, such as "take.raw", becomes
    // "take.raw.jpg".
    if (IsAudioName(name)) {
        name.replace_extension(ExtensionOf(plan.format));
    } else {
        name += ExtensionOf(plan.format);
    }
    if (plan.place == PicturePlace::besideInput) return file.path.parent_path() / name;
    fs::path below;
    // With folder "/music", file "/music/a/b/x.flac" and -o "pics", below is "a/b" and the picture
    // is "pics/a/b/x.jpg"; a file directly in the folder gives ".", cleared so that no extra
    // segment is added.
    if (!file.folder.empty()) below = file.path.parent_path().lexically_relative(file.folder);
    if (below == ".") below.clear();
    return (plan.out / below / name).lexically_normal();
}

std::vector<std::optional<size_t>> FindNameClashes(const std::vector<InputFile>& files,
                                                   const std::vector<fs::path>& names)
{
    std::vector<std::optional<size_t>> clashes(files.size());
    std::map<fs::path, size_t> taken;
    for (size_t i = 0; i < files.size() && i < names.size(); ++i) {
        // Files with a problem or no name neither clash nor take a name.
        if (!files[i].problem.empty() || names[i].empty()) continue;
        // Absolute and normalised, so "./a.jpg" and "a.jpg" in the same working folder count as
        // one name.
        const auto [place, inserted] = taken.emplace(fs::absolute(names[i]).lexically_normal(), i);
        // emplace keeps the first entry, so the clash points at the earliest file that took the
        // name.
        if (!inserted) clashes[i] = place->second;
    }
    return clashes;
}

}  // namespace quelvane::cli
