// BuildOutputPath and the fallback name on arbitrary UTF-16 strings. The
// input is an input path and an outPath, split at the first zero unit; a
// leading flag puts outPath inside a real folder, so that both the folder
// and the file case are reached.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "picture/output_path.h"

using namespace quelvane;
using namespace quelvane::fuzz;

namespace {

void CheckNameForFolder(std::u16string_view path, std::u16string_view outPath, char16_t separator,
                        std::u16string_view extension, const std::u16string& name)
{
    // outPath, one separator, a base name, the extension; the base name is
    // a run of `path` after its last separator that holds no dot.
    FUZZ_CHECK(name.size() >= outPath.size() + 1 + extension.size());
    FUZZ_CHECK(name.compare(0, outPath.size(), outPath) == 0);
    FUZZ_CHECK(name[outPath.size()] == separator);
    FUZZ_CHECK(name.compare(name.size() - extension.size(), extension.size(), extension) == 0);
    const std::u16string_view base =
        std::u16string_view(name).substr(outPath.size() + 1, name.size() - outPath.size() - 1 - extension.size());
    FUZZ_CHECK(base.find(separator) == std::u16string_view::npos);
    FUZZ_CHECK(base.find(u'.') == std::u16string_view::npos);
    const size_t last = path.rfind(separator);
    const size_t start = last == std::u16string_view::npos ? 0 : last + 1;
    FUZZ_CHECK(path.substr(start, base.size()) == base);
    // The base name stops only at a dot or at the end of the path.
    const size_t after = start + base.size();
    FUZZ_CHECK(after == path.size() || path[after] == u'.');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const ScratchFolder folder("quelvane-fuzz-names");
    static const std::u16string folderName = U16(folder.path());
    if (size < 1) return -1;
    const uint8_t flags = data[0];
    std::u16string units((size - 1) / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) units[i] = static_cast<char16_t>(data[1 + 2 * i] | (data[2 + 2 * i] << 8));

    const size_t split = units.find(u'\0');
    const std::u16string path = units.substr(0, split);
    std::u16string outPath = split == std::u16string::npos ? std::u16string() : units.substr(split + 1);
    // The string ends at its first zero unit, as it does for the host.
    outPath = outPath.substr(0, outPath.find(u'\0'));
    if (flags & 1) outPath = folderName + (flags & 2 ? u"" : u"/") + (flags & 2 ? u"" : outPath);
    const char16_t separator = flags & 4 ? u'\\' : u'/';
    const std::u16string_view extension = flags & 8 ? u".png" : u".jpg";

    // With a real folder, the folder case; otherwise whatever the file
    // system says the name is.
    for (const bool isFolder : {false, true}) {
        const auto name = BuildOutputPathFor(path, outPath, isFolder, separator, extension);
        if (!name) continue;
        FUZZ_CHECK(name->size() <= maxOutputNameUnits);
        if (isFolder) {
            CheckNameForFolder(path, outPath, separator, extension, *name);
        } else {
            FUZZ_CHECK(*name == outPath);
        }
    }
    {
        const auto byFileSystem = BuildOutputPath(path, outPath.c_str(), separator, extension);
        const auto asFolder = BuildOutputPathFor(path, outPath, true, separator, extension);
        const auto asFile = BuildOutputPathFor(path, outPath, false, separator, extension);
        FUZZ_CHECK(byFileSystem == asFolder || byFileSystem == asFile);
        if ((flags & 3) == 3) FUZZ_CHECK(byFileSystem == asFolder);
    }
    FUZZ_CHECK(!BuildOutputPath(path, nullptr, separator, extension));

    const auto fallback = BuildFallbackPath(path, extension);
    if (path.size() < 4) {
        FUZZ_CHECK(!fallback);
    } else if (path.size() - 4 + extension.size() > maxOutputNameUnits) {
        FUZZ_CHECK(!fallback);
    } else {
        FUZZ_CHECK(fallback && *fallback == path.substr(0, path.size() - 4) + std::u16string(extension));
    }
    return 0;
}
