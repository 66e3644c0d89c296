#include "platform/native_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/utf16.h"

namespace quelvane {

UniqueFile OpenForReading(std::u16string_view path)
{
    const auto native = Utf16ToUtf8(path);
    if (!native || native->empty()) return nullptr;

    // O_NONBLOCK keeps the open itself from waiting for a FIFO's writer; reads
    // are made blocking again below.
    const int fd = ::open(native->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        ::close(fd);
        return nullptr;
    }
    return UniqueFile(file);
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
