// Opening input files and asking what a path names on Windows, through the C
// runtime's wide-path functions: the host's UTF-16 path goes to the file
// system unchanged.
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
