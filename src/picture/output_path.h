// The name under which a picture is saved, and the fallback name next to the
// input file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quelvane {

// Names longer than this many UTF-16 units are never written (nor truncated).
inline constexpr size_t maxOutputNameUnits = 259;

#if defined(_WIN32)
inline constexpr char16_t nativeSeparator = u'\\';
#else
inline constexpr char16_t nativeSeparator = u'/';
#endif

// The output name for input `path` and `outPath`, given whether `outPath`
// names an existing directory: `outPath` itself when it does not; otherwise
// `outPath`, the separator, and the base name of `path` (the characters after
// its last separator up to the first "." after it; the whole rest when there
// is no "."; a path without a separator is read from its first character)
// followed by `extension`. The separator is appended even when `outPath` ends
// in one. nullopt when the name would be longer than maxOutputNameUnits.
std::optional<std::u16string> BuildOutputPathFor(std::u16string_view path, std::u16string_view outPath,
                                                 bool outPathIsDirectory, char16_t separator,
                                                 std::u16string_view extension = u".jpg");

// The same, asking the file system whether `outPath` is a directory. A null
// `outPath` has no output name: nullopt, so the fallback name serves.
std::optional<std::u16string> BuildOutputPath(std::u16string_view path, const char16_t* outPath,
                                              char16_t separator = nativeSeparator,
                                              std::u16string_view extension = u".jpg");

// `path` with its last four units replaced by `extension` (D:\a\track.flac gives
// D:\a\track..jpg). nullopt for a path shorter than four units or a name
// longer than maxOutputNameUnits.
std::optional<std::u16string> BuildFallbackPath(std::u16string_view path, std::u16string_view extension = u".jpg");

}  // namespace quelvane
