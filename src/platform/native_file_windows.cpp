// Opening input files and asking what a path names on Windows, through the C
// runtime's wide-path functions: the host's UTF-16 path goes to the file
// system unchanged.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cwchar>
#include <string>

#include "platform/native_file.h"

namespace quelvane {

namespace {

// The path as the runtime takes it: wide units ending in a zero. A path that
// holds a zero unit would name something else than the caller meant: none.
bool ToNative(std::u16string_view path, std::wstring& native)
{
    if (path.empty() || path.find(u'\0') != std::u16string_view::npos) return false;
    native.assign(path.begin(), path.end());
    return true;
}

}  // namespace

UniqueFile OpenForReading(std::u16string_view path)
{
    std::wstring native;
    if (!ToNative(path, native)) return nullptr;
    // Binary mode: no translation of line ends, no stop at a 0x1A byte.
    // Opening a directory fails here, as on every Windows file system.
    return UniqueFile(::_wfopen(native.c_str(), L"rb"));
}

UniqueFile OpenPathForReading(const std::filesystem::path& path)
{
    if (path.empty()) return nullptr;
    return UniqueFile(::_wfopen(path.c_str(), L"rb"));
}

UniqueFile OpenStandardInput()
{
    const int fd = ::_dup(0);
    if (fd < 0) return nullptr;
    ::_setmode(fd, _O_BINARY);
    std::FILE* file = ::_fdopen(fd, "rb");
    if (file == nullptr) {
        ::_close(fd);
        return nullptr;
    }
    return UniqueFile(file);
}

// Windows has no pread for C runtime descriptors: the stream is moved to the
// offset and back, which also drops its buffer. It is asked only where
// decoding already hit something unusual, so the cost does not matter.
size_t ReadAt(std::FILE* file, int64_t offset, std::span<unsigned char> out)
{
    if (offset < 0) return 0;
    const int64_t position = ::_ftelli64(file);
    if (position < 0 || ::_fseeki64(file, offset, SEEK_SET) != 0) return 0;
    const size_t done = std::fread(out.data(), 1, out.size(), file);
    std::clearerr(file);
    ::_fseeki64(file, position, SEEK_SET);
    return done;
}

std::optional<int64_t> RegularFileSize(std::FILE* file)
{
    struct _stat64 status {};
    if (::_fstat64(::_fileno(file), &status) != 0 || (status.st_mode & _S_IFREG) == 0) return std::nullopt;
    return static_cast<int64_t>(status.st_size);
}

PathKind QueryPathKind(std::u16string_view path)
{
    std::wstring native;
    struct _stat status {};
    // A failed query (a name that does not exist yet, a name the runtime
    // refuses such as one ending in a backslash below a drive root) counts
    // as no directory.
    if (!ToNative(path, native) || ::_wstat(native.c_str(), &status) != 0) return PathKind::missing;
    if ((status.st_mode & _S_IFDIR) != 0) return PathKind::directory;
    if ((status.st_mode & _S_IFREG) != 0) return PathKind::regularFile;
    return PathKind::other;
}

}  // namespace quelvane
