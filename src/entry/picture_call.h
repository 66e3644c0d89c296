// One spectrogram of a file: the phases behind the DarwFreqPicture export,
// with the output format and the outcome's details for the command-line tool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "frames/frame_spectrum.h"
#include "picture/column_store.h"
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

// The columns of one picture, frame by frame, for a caller that decodes the
// frames itself; the store, the transform scratch and the window are its own.
class PictureColumns {
public:
    explicit PictureColumns(const PictureRequest& request);
    PictureColumns(const PictureColumns&) = delete;
    PictureColumns& operator=(const PictureColumns&) = delete;

    // Takes frame `frameNumber` (from 1; libmad's fixed point). False when
    // no later frame can be drawn: the window is complete, or the store full.
    bool add(std::span<const int32_t> firstChannel, int32_t frameNumber);

    // Saves what was drawn (through request.save when set) and tells how it went.
    PictureOutcome finish(bool decodingFailed);

private:
    const PictureRequest& request_;
    ColumnStore store_;
    SpectrumWorkspace work_;
    FrameSpectrum spectrum_;
    int32_t frameCount_ = 0;
    bool storeFull_ = false;
};

PictureOutcome RunPicture(const PictureRequest& request);

// The same over a source the caller opened; `request.path` only names the
// picture, and `opened` is true.
PictureOutcome RunPicture(FrameSource& source, const PictureRequest& request);

}  // namespace quelvane
