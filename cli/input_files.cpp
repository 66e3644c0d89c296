#include "input_files.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>
#include <system_error>

#include "platform/utf16.h"

namespace quelvane::cli {

namespace fs = std::filesystem;

namespace {

InputFile MakeInput(fs::path path, std::string problem = {})
{
    InputFile input;
    input.wide = Utf8ToUtf16(path.native());
    std::error_code error;
    const uintmax_t size = fs::file_size(path, error);
    if (!error) input.size = size;
    input.path = std::move(path);
    input.problem = std::move(problem);
    return input;
}

// Adds the MPEG audio files under `folder` to `out`, entries in sorted order
// of their names, each subfolder where its name falls; a folder that cannot
// be read goes in as a problem. Returns whether anything was added.
bool WalkFolder(const fs::path& folder, std::vector<InputFile>& out)
{
    std::error_code error;
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        entries.push_back(*it);
    }
    if (error) {
        out.push_back(MakeInput(folder, "cannot read the folder: " + SystemReason(error)));
        return true;
    }
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });

    bool found = false;
    for (const fs::directory_entry& entry : entries) {
        std::error_code ignored;
        if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
            found = WalkFolder(entry.path(), out) || found;
        } else if (IsMpegAudioName(entry.path()) && !entry.is_directory(ignored)) {
            out.push_back(MakeInput(entry.path()));
            found = true;
        }
    }
    return found;
}

}  // namespace

std::string SystemReason(const std::error_code& error)
{
    std::string text = error.message();
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

bool IsMpegAudioName(const fs::path& path)
{
    static constexpr std::array<std::string_view, 4> extensions{".mp3", ".mp2", ".mp1", ".mpa"};
    std::string extension = path.extension().native();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

std::vector<InputFile> CollectInputFiles(const std::vector<std::string>& arguments)
{
    std::vector<InputFile> files;
    for (const std::string& argument : arguments) {
        const fs::path path(argument);
        std::error_code error;
        const fs::file_status status = fs::status(path, error);
        if (fs::is_directory(status)) {
            if (!WalkFolder(path, files)) files.push_back(MakeInput(path, "no MPEG audio file in this folder"));
        } else {
            // Whether it can be opened is the analysis's to find out.
            files.push_back(MakeInput(path));
        }
    }
    return files;
}

std::vector<uintmax_t> FileSizes(const std::vector<InputFile>& files)
{
    std::vector<uintmax_t> sizes;
    for (const InputFile& file : files) sizes.push_back(file.size);
    return sizes;
}

}  // namespace quelvane::cli
