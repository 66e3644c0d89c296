#include "picture/output_path.h"

#include <utility>

#include "platform/native_file.h"
#include "platform/utf16.h"

namespace quelvane {

namespace {

std::optional<std::u16string> IfItFits(std::u16string name)
{
    if (name.size() > maxOutputNameUnits) return std::nullopt;
    return name;
}

// The file name of `path` up to its first dot: "live" for D:\music\live.set.mp3.
std::u16string_view BaseName(std::u16string_view path, char16_t separator)
{
    const size_t lastSeparator = path.rfind(separator);
    const size_t start = lastSeparator == std::u16string_view::npos ? 0 : lastSeparator + 1;
    const size_t dot = path.find(u'.', start);
    const size_t end = dot == std::u16string_view::npos ? path.size() : dot;
    return path.substr(start, end - start);
}

}  // namespace

std::optional<std::u16string> BuildOutputPathFor(std::u16string_view path, std::u16string_view outPath,
                                                 bool outPathIsDirectory, char16_t separator,
                                                 std::u16string_view extension)
{
    // Anything but an existing directory is the name of the picture itself,
    // also when it does not exist yet; no extension is added or replaced.
    if (!outPathIsDirectory) return IfItFits(std::u16string(outPath));

    std::u16string name(outPath);
    name += separator;
    name += BaseName(path, separator);
    name += extension;
    return IfItFits(std::move(name));
}

std::optional<std::u16string> BuildOutputPath(std::u16string_view path, const char16_t* outPath, char16_t separator,
                                              std::u16string_view extension)
{
    if (outPath == nullptr) return std::nullopt;
    const std::u16string_view out = WideView(outPath);
    return BuildOutputPathFor(path, out, QueryPathKind(out) == PathKind::directory, separator, extension);
}

std::optional<std::u16string> BuildFallbackPath(std::u16string_view path, std::u16string_view extension)
{
    // The cut counts units and looks for no dot: it is meant for the
    // four-unit extensions such as ".mp3".
    if (path.size() < 4) return std::nullopt;
    std::u16string name(path.substr(0, path.size() - 4));
    name += extension;
    return IfItFits(std::move(name));
}

}  // namespace quelvane
