// What the fuzz targets share: a scratch folder on a memory file system,
// where each input is written as a file and handed to the exports by its
// UTF-16 path, and a check that stops the run when a property fails.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/utf16.h"

namespace quelvane::fuzz {

// Stops the run with a message, so that the fuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                      \
    do {                                                                           \
        if (!(condition)) {                                                        \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, \
                         #condition);                                              \
            std::abort();                                                          \
        }                                                                          \
    } while (0)

// A folder of this process's own, on /dev/shm where there is one (writing
// there costs no disk), removed with its contents when the process exits.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name)
    {
        std::error_code error;
        std::filesystem::path base = "/dev/shm";
        if (!std::filesystem::is_directory(base, error)) base = std::filesystem::temp_directory_path();
        path_ = base / (name + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(path_, error);
        std::filesystem::create_directories(path_);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }

    const std::filesystem::path& path() const { return path_; }

    // Removes everything inside the folder but the folder itself.
    void empty() const
    {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(path_, error)) {
            std::filesystem::remove_all(entry.path(), error);
        }
    }

private:
    std::filesystem::path path_;
};

// Replaces the contents of `file` with `size` bytes.
inline void WriteFile(const std::filesystem::path& file, const uint8_t* data, size_t size)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    FUZZ_CHECK(fd >= 0);
    size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, data + written, size - written);
        FUZZ_CHECK(n > 0);
        written += static_cast<size_t>(n);
    }
    FUZZ_CHECK(::close(fd) == 0);
}

inline std::u16string U16(const std::filesystem::path& path)
{
    return *Utf8ToUtf16(path.string());
}

}  // namespace quelvane::fuzz
