/*
 * Opens input files on POSIX systems: UTF-16 paths go through UTF-8 conversion and native paths
 * pass as they are, both into one open that refuses empty names and directories. Standard input is
 * duplicated so that its stream can be closed on its own, and sizes and offset reads use the
 * descriptor beneath a stream.
 */
#include "platform/native_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/utf16.h"

namespace quelvane {

namespace {

UniqueFile OpenNative(const char* native)
{
    if (*native == '\0') return nullptr;
    // O_NONBLOCK keeps the open itself from waiting for a FIFO's writer; reads
    // are made blocking again below.
    const int fd = ::open(native, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct stat status {};
    // A directory opens read-only without error, so it is caught by its mode and its descriptor
    // closed here.
    if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // Clearing O_NONBLOCK after the open makes later reads of a FIFO wait for data instead of
    // returning at once.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return nullptr;
    }
    // Only once fdopen succeeds does the stream own the descriptor; each earlier failure must
    // close it by hand.
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        ::close(fd);
        return nullptr;
    }
    return UniqueFile(file);
}

}  // namespace

UniqueFile OpenForReading(std::u16string_view path)
{
    const auto native = Utf16ToUtf8(path);
    if (!native) return nullptr;
    return OpenNative(native->c_str());
}

UniqueFile OpenPathForReading(const std::filesystem::path& path)
{
    return OpenNative(path.c_str());
}

UniqueFile OpenStandardInput()
{
    // A close-on-exec copy at the lowest free number, so closing its stream leaves descriptor 0
    // open.
    const int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        ::close(fd);
        return nullptr;
    }
    return UniqueFile(file);
}

size_t ReadAt(std::FILE* file, int64_t offset, std::span<unsigned char> out)
{
    if (offset < 0) return 0;
    // pread leaves the descriptor's position and the stream's buffer alone.
    size_t done = 0;
    while (done < out.size()) {
        const ssize_t got =
            ::pread(::fileno(file), out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        // Zero means end of file and a negative value an error, such as on a pipe; either ends the
        // loop with what was read.
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    return done;
}

std::optional<int64_t> RegularFileSize(std::FILE* file)
{
    struct stat status {};
    if (::fstat(::fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    return static_cast<int64_t>(status.st_size);
}

PathKind QueryPathKind(std::u16string_view path)
{
    const auto native = Utf16ToUtf8(path);
    struct stat status {};
    if (!native || native->empty() || ::stat(native->c_str(), &status) != 0) return PathKind::missing;
    if (S_ISDIR(status.st_mode)) return PathKind::directory;
    if (S_ISREG(status.st_mode)) return PathKind::regularFile;
    return PathKind::other;
}

}  // namespace quelvane
