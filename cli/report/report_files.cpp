/*
 * Writes the report's files through one directory descriptor opened on the report folder, so each
 * file is made relative to that folder. open creates and opens the folder, makeFolder adds
 * subfolders, write stores a file under a temporary name and renames it into place, and holdsFile
 * tells whether a non-empty regular file is already there. Failures return false or nullopt with a
 * message in the caller's error string.
 */
#include "report/report_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "input_files.h"

namespace quelvane::cli {

std::optional<ReportFolder> ReportFolder::open(const std::string& path, std::string& error)
{
    std::error_code made;
    std::filesystem::create_directories(path, made);
    if (made) {
        error = "cannot make the folder " + path + ": " + SystemReason(made);
        return std::nullopt;
    }
    // O_DIRECTORY makes the open fail when the path is not a folder; the descriptor serves every
    // later *at call until the destructor closes it.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        error = "cannot open the folder " + path + ": " + SystemReason(errno);
        return std::nullopt;
    }
    return ReportFolder(descriptor, path);
}

ReportFolder::ReportFolder(ReportFolder&& other) noexcept : descriptor_(other.descriptor_), path_(std::move(other.path_))
{
    // -1 keeps the moved-from object's destructor from closing the descriptor now owned here.
    other.descriptor_ = -1;
}

ReportFolder::~ReportFolder()
{
    if (descriptor_ >= 0) ::close(descriptor_);
}

bool ReportFolder::makeFolder(std::string_view name, std::string& error)
{
    const std::string folder(name);
    // An existing entry is accepted here and checked next without following links, so a link to a
    // folder is refused.
    if (::mkdirat(descriptor_, folder.c_str(), 0755) != 0 && errno != EEXIST) {
        error = "cannot make the folder " + path_ + "/" + folder + ": " + SystemReason(errno);
        return false;
    }
    struct stat status {};
    if (::fstatat(descriptor_, folder.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(status.st_mode)) {
        error = path_ + "/" + folder + " is not a folder (a link or a file): the report writes nothing there";
        return false;
    }
    return true;
}

bool ReportFolder::write(std::string_view name, std::string_view bytes, std::string& error)
{
    const std::string target(name);
    // Example: "thumbnails/12.png" is written first as "thumbnails/12.png.part", in the target's
    // own folder, so the rename stays within one folder.
    const std::string temporary = target + ".part";
    const auto failed = [&](int reason) {
        error = "cannot write " + path_ + "/" + target + ": " + SystemReason(reason);
        ::unlinkat(descriptor_, temporary.c_str(), 0);
        return false;
    };
    // O_NOFOLLOW and O_EXCL: a link planted under the temporary name is
    // never written through.
    ::unlinkat(descriptor_, temporary.c_str(), 0);
    // The unlinkat just before clears a temporary left by an earlier failed write, which O_EXCL
    // would otherwise refuse.
    const int file = ::openat(descriptor_, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (file < 0) {
        error = "cannot write " + path_ + "/" + target + ": " + SystemReason(errno);
        return false;
    }
    size_t done = 0;
    // write may store fewer bytes than asked, so the loop resumes from done; EINTR retries, and a
    // zero return is reported as EIO so the loop cannot spin.
    while (done < bytes.size()) {
        const ssize_t written = ::write(file, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            const int reason = written < 0 ? errno : EIO;
            ::close(file);
            return failed(reason);
        }
        done += static_cast<size_t>(written);
    }
    // close can report a delayed write error, so its failure also discards the temporary.
    if (::close(file) != 0) return failed(errno);
    // The rename replaces a link under the target's name; it never follows it.
    if (::renameat(descriptor_, temporary.c_str(), descriptor_, target.c_str()) != 0) return failed(errno);
    return true;
}

bool ReportFolder::holdsFile(std::string_view name) const
{
    struct stat status {};
    // An empty file counts as not held.
    return ::fstatat(descriptor_, std::string(name).c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(status.st_mode) && status.st_size > 0;
}

}  // namespace quelvane::cli
