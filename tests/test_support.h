// Small helpers shared by the tests: fixture paths and UTF-16 strings.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/utf16.h"

namespace quelvane::testing {

inline std::filesystem::path Fixture(const std::string& name)
{
    return std::filesystem::path(QUELVANE_FIXTURE_DIR) / name;
}

inline std::filesystem::path Conformance(const std::string& name)
{
    return std::filesystem::path(QUELVANE_SOURCE_DIR) / "tests" / "data" / "conformance" / name;
}

// UTF-16 form of a UTF-8 path or text.
inline std::u16string U16(const std::string& text)
{
    return *Utf8ToUtf16(text);
}
inline std::u16string U16(const std::filesystem::path& path)
{
    return U16(path.string());
}

// The process's current address-space size, read from /proc; 0 when unknown.
inline size_t AddressSpaceBytes()
{
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0;
    unsigned long pages = 0;
    const int read = std::fscanf(statm, "%lu", &pages);
    std::fclose(statm);
    const long pageBytes = ::sysconf(_SC_PAGESIZE);
    return read == 1 && pageBytes > 0 ? pages * static_cast<size_t>(pageBytes) : 0;
}

}  // namespace quelvane::testing
