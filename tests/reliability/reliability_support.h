// Helpers of the reliability tests: scratch folders, whole files, long
// streams made by repeating a short one, JPEG sizes, and whether the test
// runs under a sanitizer.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>

#include "test_support.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUELVANE_UNDER_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUELVANE_UNDER_SANITIZER 1
#endif

namespace quelvane::testing {

// AddressSanitizer and ThreadSanitizer reserve terabytes of address space
// for their shadow memory and keep freed memory in quarantine, so tests
// that limit the address space or measure memory cannot run under them.
// scripts/sanitize.sh also sets QUELVANE_SANITIZER for builds whose
// compiler tells nothing.
inline bool UnderSanitizer()
{
#if defined(QUELVANE_UNDER_SANITIZER)
    return true;
#else
    return std::getenv("QUELVANE_SANITIZER") != nullptr;
#endif
}

namespace fs = std::filesystem;

// A fresh folder, removed with everything in it at the end of the test.
class Scratch {
public:
    Scratch()
    {
        std::string pattern = (fs::temp_directory_path() / "quelvane-reliability-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    ~Scratch()
    {
        std::error_code error;
        if (!path_.empty()) fs::remove_all(path_, error);
    }

    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

    // Every name under the folder, relative to it, subfolders included.
    std::set<std::string> entries() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(path_)) {
            names.insert(fs::relative(entry.path(), path_).string());
        }
        return names;
    }

private:
    fs::path path_;
};

inline std::string ReadBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const fs::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string Repeat(const std::string& bytes, size_t times)
{
    std::string out;
    out.reserve(bytes.size() * times);
    for (size_t i = 0; i < times; ++i) out += bytes;
    return out;
}

// The width and height in a JPEG's baseline frame header; 0, 0 when the
// bytes hold none.
inline std::pair<int, int> JpegSize(const std::string& bytes)
{
    if (bytes.compare(0, 2, "\xFF\xD8") != 0) return {0, 0};
    for (size_t i = 2; i + 9 < bytes.size();) {
        if (static_cast<uint8_t>(bytes[i]) != 0xFF) return {0, 0};
        const auto marker = static_cast<uint8_t>(bytes[i + 1]);
        const size_t length = (size_t(uint8_t(bytes[i + 2])) << 8) | uint8_t(bytes[i + 3]);
        if (marker == 0xC0) {
            return {(int(uint8_t(bytes[i + 7])) << 8) | uint8_t(bytes[i + 8]),
                    (int(uint8_t(bytes[i + 5])) << 8) | uint8_t(bytes[i + 6])};
        }
        i += 2 + length;
    }
    return {0, 0};
}

inline bool IsCharacterDevice(const char* path)
{
    struct stat status {};
    return ::stat(path, &status) == 0 && S_ISCHR(status.st_mode);
}

}  // namespace quelvane::testing
