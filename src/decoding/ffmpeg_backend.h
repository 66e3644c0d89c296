// FFmpeg's side of the decoder, loaded when the first file that needs it
// comes: MPEG audio, which libmad decodes, never loads it. Starting the
// tool with FFmpeg's libraries linked in cost some 30 ms (a hundred shared
// libraries to map and relocate), as long as reading a 15-second MP3.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "decoding/ffmpeg_input.h"

namespace quelvane {

// The functions of ffmpeg_input.h, as the module hands them over.
struct FfmpegBackend {
    FfmpegOpening (*openFile)(const std::filesystem::path& path, AudioFacts& facts);
    FfmpegOpening (*openStream)(UniqueFile stream, AudioFacts& facts);
    const DecodedBlock* (*next)(FfmpegInput& input, FrameDamage& damage, DecodeFailure& failure, std::string& detail);
    int64_t (*packetCount)(const FfmpegInput& input);
};

// The module's entry point, the one symbol it exports.
inline constexpr const char* ffmpegBackendSymbol = "quelvane_ffmpeg_backend";

// Loads the module once per process (later calls return the same answer);
// null when it cannot be loaded, with the reason in `problem`.
const FfmpegBackend* LoadFfmpegBackend(std::string& problem);

}  // namespace quelvane
