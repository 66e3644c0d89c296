// The files a command works on: the paths on its command line (or in a list
// of paths), with every folder among them walked for audio files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace quelvane::cli {

// The path that stands for standard input.
inline constexpr const char* standardInputName = "-";

struct InputFile {
    std::filesystem::path path;          // as given, or as found under a given folder
    std::filesystem::path folder;        // the folder argument it was found under; empty when named itself
    std::optional<std::u16string> wide;  // the name as the library's exports take it; nullopt: not valid UTF-8
    uintmax_t size = 0;                  // bytes, 0 when unknown
    bool standardInput = false;          // "-": the audio comes as a stream on standard input
    std::string problem;                 // why it cannot be analysed at all; empty when it can
};

// The system's reason for `error`, as the system words it: "No such file or
// directory".
std::string SystemReason(const std::error_code& error);
std::string SystemReason(int errorNumber);

// The extension of an audio file, in any case: .mp3, .mp2, .mp1, .mpa,
// .flac, .wav, .aif(f/c), .m4a, .mp4, .aac, .ogg, .oga, .opus, .wma, .wv,
// .ape, .mpc and a few more.
bool IsAudioName(const std::filesystem::path& path);

// One entry per file, in the order of `arguments`. A folder is replaced by
// the audio files under it, subfolders included, in sorted order of
// their names; hidden files and folders (a name starting with ".", which
// includes the "._" companions that macOS leaves on other disks) are left
// out; links to files are taken and links to folders followed, each folder
// walked once however many links lead to it. A named file is taken whatever
// its name or extension, and "-" stands for standard input. A path that does
// not exist, a folder that cannot be read and a folder with no audio
// file in it stay as entries with a `problem`, in their place, so that they
// are reported in order.
std::vector<InputFile> CollectInputFiles(const std::vector<std::string>& arguments);

// The paths listed in `listName` ("-": standard input), one per line, or
// separated by NUL bytes with `nulSeparated` (as `find -print0` writes
// them). Empty lines are skipped; a line's trailing carriage return is kept
// only with NUL separators. nullopt, with the system's reason in `error`,
// when the list cannot be read.
std::optional<std::vector<std::string>> ReadPathList(const std::string& listName, bool nulSeparated,
                                                     std::string& error);

// The paths a batch command is given: on its command line, and in a list.
struct InputOptions {
    std::vector<std::string> paths;
    std::optional<std::string> filesFrom;  // --files-from: a list of paths, "-" for standard input
    bool nulSeparated = false;             // --null: the list's paths end in NUL bytes, not newlines
};

// The files of the command line's paths, then of the list's. nullopt, with
// the reason said on stderr, when the list cannot be read.
std::optional<std::vector<InputFile>> CollectInputs(const InputOptions& options);

// The sizes of `files`, in their order: what a progress line reckons with.
std::vector<uintmax_t> FileSizes(const std::vector<InputFile>& files);

}  // namespace quelvane::cli
