// `quelvane picture PATH...`: the spectrogram of every file, saved where the
// user asked and nowhere else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "input_files.h"
#include "picture/raster_view.h"

namespace quelvane::cli {

struct PictureOptions {
    InputOptions input;
    std::optional<std::string> out;  // -o: a folder, or with one input the picture's file name
    uint32_t firstFrame = 0;
    int32_t maxColumns = 0;             // 0: every frame from firstFrame on
    std::optional<ImageFormat> format;  // --png or --jpeg; otherwise the -o name's, or JPEG
    bool force = false;                 // replace existing pictures
    unsigned jobs = 1;
    bool quiet = false;
};

// The most columns a JPEG picture holds beside the scale band.
int32_t MaxJpegColumns();

// Returns the exit status: 0, 1 when any file failed, 2 for wrong usage.
int RunPictureCommand(const PictureOptions& options);

}  // namespace quelvane::cli
