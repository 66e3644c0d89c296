#include "input_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/utf16.h"

namespace quelvane::cli {

namespace fs = std::filesystem;

namespace {

InputFile MakeInput(fs::path path, fs::path folder = {}, std::string problem = {})
{
    InputFile input;
    input.wide = Utf8ToUtf16(path.native());
    std::error_code error;
    const uintmax_t size = fs::file_size(path, error);
    if (!error) input.size = size;
    input.path = std::move(path);
    input.folder = std::move(folder);
    input.problem = std::move(problem);
    return input;
}

bool IsHidden(const fs::path& path)
{
    const fs::path name = path.filename();
    return name.native().starts_with('.');
}

// The folders already walked, by device and inode, so that links to folders
// never make the walk go round in a loop nor take a folder twice.
using WalkedFolders = std::set<std::pair<dev_t, ino_t>>;

bool FirstVisit(const fs::path& folder, WalkedFolders& walked)
{
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) return true;  // the walk reports what is wrong with it
    return walked.emplace(status.st_dev, status.st_ino).second;
}

// Adds the audio files under `folder` to `out`, entries in sorted order
// of their names, each subfolder where its name falls; a folder that cannot
// be read goes in as a problem. Returns whether anything was added.
bool WalkFolder(const fs::path& folder, const fs::path& argument, WalkedFolders& walked, std::vector<InputFile>& out)
{
    if (!FirstVisit(folder, walked)) return false;
    std::error_code error;
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!IsHidden(it->path())) entries.push_back(*it);
    }
    if (error) {
        out.push_back(MakeInput(folder, argument, "cannot read the folder: " + SystemReason(error)));
        return true;
    }
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });

    bool found = false;
    for (const fs::directory_entry& entry : entries) {
        std::error_code ignored;
        // Both follow links: a link to a folder is walked, one to a file taken.
        if (entry.is_directory(ignored)) {
            found = WalkFolder(entry.path(), argument, walked, out) || found;
        } else if (IsAudioName(entry.path()) && entry.exists(ignored)) {
            out.push_back(MakeInput(entry.path(), argument));
            found = true;
        }
    }
    return found;
}

}  // namespace

std::string SystemReason(int errorNumber)
{
    return std::strerror(errorNumber);
}

std::string SystemReason(const std::error_code& error)
{
    return error.message();
}

bool IsAudioName(const fs::path& path)
{
    // What music libraries hold: MPEG audio, lossless codecs in their own
    // files or in containers, and the common lossy ones.
    static constexpr std::array<std::string_view, 26> extensions{
        ".mp3", ".mp2", ".mp1", ".mpa", ".flac", ".wav", ".wave", ".aif", ".aiff", ".aifc", ".m4a", ".mp4", ".m4b",
        ".aac", ".alac", ".ogg", ".oga", ".opus", ".wma", ".wv", ".ape", ".mpc", ".tta", ".caf", ".w64", ".dsf"};
    std::string extension = path.extension().native();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

std::vector<InputFile> CollectInputFiles(const std::vector<std::string>& arguments)
{
    std::vector<InputFile> files;
    WalkedFolders walked;
    for (const std::string& argument : arguments) {
        if (argument == standardInputName) {
            files.push_back(InputFile{fs::path(standardInputName), {}, u"-", 0, true, {}});
            continue;
        }
        const fs::path path(argument);
        std::error_code error;
        const fs::file_status status = fs::status(path, error);
        if (fs::is_directory(status)) {
            if (!WalkFolder(path, path, walked, files)) {
                files.push_back(MakeInput(path, path, "no audio file in this folder"));
            }
        } else {
            // Whether it can be opened is the analysis's to find out.
            files.push_back(MakeInput(path));
        }
    }
    return files;
}

std::optional<std::vector<std::string>> ReadPathList(const std::string& listName, bool nulSeparated,
                                                     std::string& error)
{
    std::ifstream file;
    std::istream* stream = &std::cin;
    if (listName != standardInputName) {
        errno = 0;
        file.open(listName, std::ios::binary);
        if (!file) {
            error = SystemReason(errno != 0 ? errno : ENOENT);
            return std::nullopt;
        }
        stream = &file;
    }
    const char separator = nulSeparated ? '\0' : '\n';
    std::vector<std::string> paths;
    for (std::string line; std::getline(*stream, line, separator);) {
        if (!nulSeparated && !line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) paths.push_back(std::move(line));
    }
    if (stream->bad()) {
        error = "read error";
        return std::nullopt;
    }
    return paths;
}

std::optional<std::vector<InputFile>> CollectInputs(const InputOptions& options)
{
    std::vector<std::string> paths = options.paths;
    if (options.filesFrom) {
        std::string reason;
        auto listed = ReadPathList(*options.filesFrom, options.nulSeparated, reason);
        if (!listed) {
            std::fprintf(stderr, "quelvane: --files-from %s: %s\n", options.filesFrom->c_str(), reason.c_str());
            return std::nullopt;
        }
        paths.insert(paths.end(), std::make_move_iterator(listed->begin()), std::make_move_iterator(listed->end()));
    }
    return CollectInputFiles(paths);
}

std::vector<uintmax_t> FileSizes(const std::vector<InputFile>& files)
{
    std::vector<uintmax_t> sizes;
    for (const InputFile& file : files) sizes.push_back(file.size);
    return sizes;
}

}  // namespace quelvane::cli
