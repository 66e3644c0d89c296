// Opening input files and asking what a path names, by the UTF-16 paths the
// library is given.
#pragma once

#include <cstdio>
#include <memory>
#include <string_view>

namespace quelvane {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// Opens `path` for binary reading. Fails (null) when the path is not valid
// UTF-16, names nothing readable, or names a directory: a directory opens on
// Linux but is no file to read. Never blocks on a FIFO without a writer.
UniqueFile OpenForReading(std::u16string_view path);

enum class PathKind { missing, directory, regularFile, other };

// What `path` names now (following symbolic links); `missing` also for a path
// that cannot be converted or queried.
PathKind QueryPathKind(std::u16string_view path);

}  // namespace quelvane
