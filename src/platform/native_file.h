// Opening input files and asking what a path names: by the UTF-16 paths the
// library's exports are given, or by the native paths the tool finds on disk.
#pragma once

#include <concepts>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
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

// The same for a native path, opened by its bytes (Linux) or wide units
// (Windows) as they are: a name that is not UTF-8, say from a Latin-1 disk,
// opens too.
UniqueFile OpenPathForReading(const std::filesystem::path& path);

// OpenForReading(path) for a std::filesystem::path and nothing that merely
// converts to one, so that a UTF-16 string never picks the native variant.
template <std::same_as<std::filesystem::path> Path>
UniqueFile OpenForReading(const Path& path)
{
    return OpenPathForReading(path);
}

// Standard input as a file of its own, in binary mode: closing it leaves the
// process's standard input open. Null when there is none.
UniqueFile OpenStandardInput();

// Reads up to out.size() bytes at `offset` without moving the position the
// file is read from. Returns how many were read: fewer at the end of the
// file, none for a stream that cannot be read at an offset (a pipe).
size_t ReadAt(std::FILE* file, int64_t offset, std::span<unsigned char> out);

// The size of a regular file open for reading; nullopt for a stream.
std::optional<int64_t> RegularFileSize(std::FILE* file);

enum class PathKind { missing, directory, regularFile, other };

// What `path` names now (following symbolic links); `missing` also for a path
// that cannot be converted or queried.
PathKind QueryPathKind(std::u16string_view path);

}  // namespace quelvane
