#include "picture/save_picture.h"

#include <optional>
#include <utility>

#include "picture/compose_picture.h"
#include "picture/output_path.h"
#include "picture/picture_file.h"

namespace quelvane {

namespace {

std::u16string_view ExtensionFor(ImageFormat format)
{
    return format == ImageFormat::jpeg ? u".jpg" : u".png";
}

bool SaveUnder(PictureSurface& picture, std::optional<std::u16string> name, ImageFormat format, SaveOutcome& outcome)
{
    if (!name || !picture.save(*name, format)) return false;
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
        const auto picture = ComposePicture(store);
        if (!picture) return outcome;
        outcome.tooWide = !FormatHolds(format, picture->width(), picture->height());

        if (SaveUnder(*picture, std::move(name), format, outcome)) return outcome;
        // Whatever made the first save fail (no name, a missing directory,
        // no access, a picture too wide), the picture goes next to the input
        // file instead; there is no third attempt.
        outcome.usedFallback = true;
        SaveUnder(*picture, BuildFallbackPath(path, extension), format, outcome);
    } catch (...) {
        // Out of memory while building a name: the save failed.
    }
    return outcome;
}

}  // namespace quelvane
