// The report's folder, written only inside: every file is made through the
// folder's own descriptor, links are never followed, and a file appears
// whole or not at all (a temporary name, then a rename).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quelvane::cli {

class ReportFolder {
public:
    // Makes `path` (and the folders above it) when missing and opens it.
    // nullopt, with the system's reason in `error`, when it cannot.
    static std::optional<ReportFolder> open(const std::string& path, std::string& error);

    ReportFolder(ReportFolder&& other) noexcept;
    ReportFolder& operator=(ReportFolder&&) = delete;
    ~ReportFolder();

    const std::string& path() const { return path_; }

    // Makes the folder `name` inside; an existing folder is taken, a link or
    // a file under that name is refused.
    bool makeFolder(std::string_view name, std::string& error);

    // Writes `bytes` as `name` ("index.html", "thumbnails/12.png") inside.
    bool write(std::string_view name, std::string_view bytes, std::string& error);

    // Whether `name` inside is a regular file (not a link) with something in it.
    bool holdsFile(std::string_view name) const;

private:
    ReportFolder(int descriptor, std::string path) : descriptor_(descriptor), path_(std::move(path)) {}
    int descriptor_ = -1;
    std::string path_;
};

}  // namespace quelvane::cli
