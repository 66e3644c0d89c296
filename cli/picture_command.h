// `quelvane picture PATH...`: the spectrogram of every file, saved under the
// library's naming rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "input_files.h"
#include "picture/raster_view.h"

namespace quelvane::cli {

struct PictureOptions {
    std::vector<std::string> paths;
    std::optional<std::string> out;  // -o: a folder, or with one input the picture's file name
    uint32_t firstFrame = 0;
    int32_t maxColumns = 0;          // 0: every frame from firstFrame on
    ImageFormat format = ImageFormat::jpeg;
    unsigned jobs = 1;
    bool quiet = false;
};

// The most columns a JPEG picture holds beside the scale band.
int32_t MaxJpegColumns();

// The name each input's picture is expected under, and for every input
// whose name an earlier one already takes, the index of that earlier one.
// Inputs without a usable name (a problem, a name that is not UTF-8) get
// neither.
std::vector<std::optional<size_t>> FindNameClashes(const std::vector<InputFile>& files,
                                                   const std::u16string* outPath, ImageFormat format,
                                                   std::vector<std::u16string>* names = nullptr);

// Returns the exit status: 0, 1 when any file failed, 2 for an -o that
// cannot serve the inputs.
int RunPictureCommand(const PictureOptions& options);

}  // namespace quelvane::cli
