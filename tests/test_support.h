// Small helpers shared by the tests: fixture paths and UTF-16 strings.
#pragma once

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

}  // namespace quelvane::testing
