#include "picture/save_picture.h"

#include <limits>
#include <optional>
#include <utility>

#include "picture/compose_picture.h"
#include "picture/output_path.h"
#include "picture/picture_file.h"

namespace quelvane {

namespace {

// The most columns a picture's width can count in an int.
constexpr int maxPictureColumns = std::numeric_limits<int>::max() - scaleBandWidth;

std::u16string_view ExtensionFor(ImageFormat format)
{
    return format == ImageFormat::jpeg ? u".jpg" : u".png";
}

bool SaveUnder(PictureSurface& picture, std::optional<std::u16string> name, const PictureEncoder& encoder,
               SaveOutcome& outcome)
{
    if (!name || !picture.saveWith(*name, encoder)) return false;
    outcome.saved = true;
    outcome.savedName = std::move(*name);
    return true;
}

}  // namespace

SaveOutcome SaveSpectrogram(const ColumnStore& store, std::u16string_view path, const char16_t* outPath,
                            ImageFormat format) noexcept
{
    SaveOutcome outcome;
    try {
        const std::u16string_view extension = ExtensionFor(format);
        std::optional<std::u16string> name = BuildOutputPath(path, outPath, nativeSeparator, extension);
        // A picture the format cannot hold fails under both names alike, so
        // it is not drawn at all: a file of hours would otherwise allocate
        // gigabytes only to be refused.
        if (store.size() > static_cast<size_t>(maxPictureColumns) ||
            !FormatHolds(format, static_cast<int>(store.size()) + scaleBandWidth, columnHeight)) {
            outcome.tooWide = true;
            outcome.usedFallback = true;
            return outcome;
        }
        // The encoder is looked up once, before the picture exists.
        const PictureEncoder encoder = FindPictureEncoder(format);
        const auto picture = ComposePicture(store);
        if (!picture) return outcome;

        if (SaveUnder(*picture, std::move(name), encoder, outcome)) return outcome;
        // Whatever made the first save fail (no name, a missing directory,
        // no access, a picture too wide), the picture goes next to the input
        // file instead; there is no third attempt.
        outcome.usedFallback = true;
        SaveUnder(*picture, BuildFallbackPath(path, extension), encoder, outcome);
    } catch (...) {
        // Out of memory while building a name: the save failed.
    }
    return outcome;
}

}  // namespace quelvane
