// The frames of an MPEG audio file, one row each, as `quelvane frames`
// lists them: number, start, transform length, cut-off, mean level.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "decoding/audio_decoder.h"

namespace quelvane::python {

// One row of the numpy structured array; the field names are the array's.
struct FrameRow {
    int32_t frame;       // from 1
    double time;         // seconds from the start
    int32_t fftLength;   // 1024 or 512
    int32_t cutoffHz;    // on the 44.1 kHz scale of the report
    double meanLevel;    // 0 for a silent frame
    uint32_t sampleRate; // Hz
    uint32_t samples;    // per channel
};

struct FrameTable {
    std::vector<FrameRow> rows;
    DecodeFailure failure = DecodeFailure::none;
    std::string message;  // the tool's words for the failure, or for a file that is not MPEG audio
    bool notMpeg = false; // the file is audio of another format, which has no frames to list
};

// Decodes the file once. Nothing of Python is touched: the caller may let
// other threads run meanwhile.
FrameTable ReadFrameTable(const std::filesystem::path& path);

}  // namespace quelvane::python
