// Where the tool saves each file's picture, and in which format: decided
// from the command line before anything is drawn, so that a name is never
// taken twice and nothing lands where the user did not ask.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "input_files.h"
#include "picture/raster_view.h"

namespace quelvane::cli {

enum class PicturePlace {
    besideInput,  // no -o: next to each file
    intoFolder,   // -o DIR: in DIR, the folders below a folder argument made again
    asFile,       // -o FILE with one input: that very name
};

struct PicturePlan {
    PicturePlace place = PicturePlace::besideInput;
    std::filesystem::path out;
    ImageFormat format = ImageFormat::jpeg;
};

// The format that a name's extension asks for: .jpg, .jpeg or .png in any
// case; nullopt for any other name.
std::optional<ImageFormat> FormatOfName(const std::filesystem::path& name);

// The plan for `files` from -o (`out`) and --png/--jpeg (`asked`), or the
// message of wrong usage: a format that contradicts the -o name, an -o that
// is no folder for several files or a folder argument, standard input
// without -o FILE.
std::variant<PicturePlan, std::string> PlanPictures(const std::vector<InputFile>& files,
                                                    const std::optional<std::string>& out,
                                                    std::optional<ImageFormat> asked,
                                                    ImageFormat byDefault = ImageFormat::jpeg);

// The picture's name for `file`: the file's whole name with its audio
// extension replaced by the format's (any other extension is kept and the
// picture's appended), beside the file, or under the -o folder below the
// same subfolders as the file below its folder argument.
std::filesystem::path PictureName(const InputFile& file, const PicturePlan& plan);

// For each file, the index of an earlier file whose picture takes the same
// name; nullopt for the first file of a name and for files with a problem.
std::vector<std::optional<size_t>> FindNameClashes(const std::vector<InputFile>& files,
                                                   const std::vector<std::filesystem::path>& names);

}  // namespace quelvane::cli
