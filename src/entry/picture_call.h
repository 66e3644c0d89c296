// One spectrogram of a file: the phases behind the DarwFreqPicture export,
// with the output format and the outcome's details for the command-line tool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "picture/save_picture.h"

namespace quelvane {

class FrameSource;

struct PictureRequest {
    std::u16string_view path;
    const char16_t* outPath = nullptr;  // directory or file; null: the fallback name next to `path`
    uint32_t firstFrame = 0;            // frames count from 1; 0 also means the first
    int32_t maxColumns = 0;             // 0: no limit; negative: no column at all
    ImageFormat format = ImageFormat::jpeg;
    // When set, it saves the drawn columns in place of the library's naming
    // and fallback rules (the tool names its pictures itself).
    std::function<SaveOutcome(const ColumnStore&)> save;
};

struct PictureOutcome {
    bool opened = false;     // false: empty path or no readable file; nothing drawn
    bool failed = false;     // decoding stopped on a read or decoder error
    bool storeFull = false;  // the column store could not grow: the window is cut short
    int32_t frameCount = 0;
    size_t columns = 0;
    SaveOutcome save;

    // Saving never changes the result; a window cut short does.
    int32_t result() const { return opened && !failed && !storeFull ? 0 : 1; }
};

PictureOutcome RunPicture(const PictureRequest& request);

// The same over a source the caller opened; `request.path` only names the
// picture, and `opened` is true.
PictureOutcome RunPicture(FrameSource& source, const PictureRequest& request);

}  // namespace quelvane
