// `quelvane picture PATH...`: the spectrogram of every file, saved where the
// user asked and nowhere else: by default the readable picture of any
// format, with --classic the export's picture of MPEG audio.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "input_files.h"
#include "picture_names.h"
#include "picture/raster_view.h"

namespace quelvane::cli {

struct PictureOptions {
    InputOptions input;
    std::optional<std::string> out;     // -o: a folder, or with one input the picture's file name
    std::optional<ImageFormat> format;  // --png or --jpeg; otherwise the -o name's, or the picture's default
    bool force = false;                 // replace existing pictures
    unsigned jobs = 1;
    bool quiet = false;

    bool classic = false;  // the export's picture: one column per frame, MPEG audio only
    uint32_t firstFrame = 0;   // classic: the window of frames
    int32_t maxColumns = 0;    // classic: 0, every frame from firstFrame on

    int width = 1200;   // readable: the plot's size in pixels
    int height = 600;
    bool logFrequency = false;
    std::optional<unsigned> channel;  // readable: one channel alone (from 1 on the command line)
    bool grey = false;
    double rangeDb = 120;
};

// The most columns a JPEG picture holds beside the scale band.
int32_t MaxJpegColumns();

// The --max of a classic picture in `plan`'s format: JPEG stops one column
// past what it holds, so that a long file is not drawn in vain.
int32_t EffectiveMaxColumns(const PicturePlan& plan, int32_t maxColumns);

// What drawing one file's picture gave.
struct PictureResult {
    std::string result;               // for stdout
    std::vector<std::string> errors;  // any makes the file fail; they share its one line on stderr
    std::string note;                 // said on stderr without failing the file
};

// The picture of one file saved as `name`: the target checked (an existing
// picture is kept, with a note, unless options.force), then the readable
// picture drawn in the pass that analyses the file, or the classic one.
PictureResult DrawPicture(const InputFile& input, const std::filesystem::path& name, const PicturePlan& plan,
                          const PictureOptions& options, int32_t maxColumns);

// Returns the exit status: 0, 1 when any file failed, 2 for wrong usage.
int RunPictureCommand(const PictureOptions& options);

}  // namespace quelvane::cli
