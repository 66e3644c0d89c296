// Naming, composing and saving the spectrogram of one call, with one retry
// under the fallback name next to the input file.
#pragma once

#include <string>
#include <string_view>

#include "picture/column_store.h"
#include "picture/raster_view.h"

namespace quelvane {

struct SaveOutcome {
    bool saved = false;         // a file was written
    std::u16string savedName;   // the name it was written under
    bool usedFallback = false;  // the first save failed, so the fallback name had its turn
    bool tooWide = false;       // the format cannot hold a picture this wide
};

// Composes the picture of `store` and saves it in `format` under the name
// derived from `path` and `outPath` (a directory or a file name; null: no
// name), with the extension ".jpg" or ".png" where a name is made up. If that
// save fails for any reason, it is tried once more under the fallback name
// next to `path`; the outcome of that retry is final. A picture that cannot
// be created is not saved at all. Never throws: the caller's result does not
// depend on anything here.
SaveOutcome SaveSpectrogram(const ColumnStore& store, std::u16string_view path, const char16_t* outPath,
                            ImageFormat format) noexcept;

}  // namespace quelvane
