// The files a command works on: the paths on its command line, with every
// folder among them walked for MPEG audio files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace quelvane::cli {

struct InputFile {
    std::filesystem::path path;          // as given, or as found under a given folder
    std::optional<std::u16string> wide;  // the name as the library takes it; nullopt: not valid UTF-8
    uintmax_t size = 0;                  // bytes, 0 when unknown
    std::string problem;                 // why it cannot be analysed at all; empty when it can
};

// The system's reason for `error`, as it reads after a colon: "no such
// file or directory".
std::string SystemReason(const std::error_code& error);

// .mp3, .mp2, .mp1 or .mpa, in any case.
bool IsMpegAudioName(const std::filesystem::path& path);

// One entry per file, in the order of `arguments`. A folder is replaced by
// the MPEG audio files under it, subfolders included, in sorted order of
// their names; symbolic links to folders are not followed. A named file is
// taken whatever its extension. A path that does not exist, a folder that
// cannot be read and a folder with no MPEG audio file in it stay as entries
// with a `problem`, in their place, so that they are reported in order.
std::vector<InputFile> CollectInputFiles(const std::vector<std::string>& arguments);

// The sizes of `files`, in their order: what a progress line reckons with.
std::vector<uintmax_t> FileSizes(const std::vector<InputFile>& files);

}  // namespace quelvane::cli
