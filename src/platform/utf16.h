// UTF-16 strings as the host passes them, and the UTF-8 form that Linux file
// names take.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quelvane {

// The string up to its terminating zero; an empty view for a null pointer.
std::u16string_view WideView(const char16_t* text);

// Converts UTF-16 to UTF-8. An unpaired surrogate has no UTF-8 form: nullopt.
std::optional<std::string> Utf16ToUtf8(std::u16string_view text);

// Converts UTF-8 to UTF-16. A malformed, overlong or surrogate sequence gives
// nullopt.
std::optional<std::u16string> Utf8ToUtf16(std::string_view text);

}  // namespace quelvane
