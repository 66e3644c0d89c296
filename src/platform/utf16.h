// UTF-16 strings as the host passes them, and the UTF-8 form that Linux file
// names take.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quelvane {

// The string up to its terminating zero; an empty view for a null pointer.
std::u16string_view WideView(const char16_t* text);

// The host's UTF-16 units as the library's char16_t. The public header's
// character type is char16_t on Linux and wchar_t on Windows, where wchar_t
// holds UTF-16 units too.
inline const char16_t* AsChar16(const char16_t* text)
{
    return text;
}
#if defined(_WIN32)
static_assert(sizeof(wchar_t) == sizeof(char16_t));
inline const char16_t* AsChar16(const wchar_t* text)
{
    return reinterpret_cast<const char16_t*>(text);
}
#endif

// Converts UTF-16 to UTF-8. An unpaired surrogate has no UTF-8 form: nullopt.
std::optional<std::string> Utf16ToUtf8(std::u16string_view text);

// Converts UTF-8 to UTF-16. A malformed, overlong or surrogate sequence gives
// nullopt.
std::optional<std::u16string> Utf8ToUtf16(std::string_view text);

}  // namespace quelvane
