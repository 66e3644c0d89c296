// Decoding through FFmpeg's libraries: a container's best audio stream,
// decoded packet by packet and turned into planar floats (and, for codecs
// that store integers, the integers as stored). These functions live in a
// module of their own, loaded only when a file needs them (ffmpeg_backend.h):
// FFmpeg's libraries and the hundred libraries behind them take far longer
// to load than an MP3 takes to read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "decoding/audio_decoder.h"

namespace quelvane {

struct FfmpegInput;
// Carries the module's own way to free an input, so that an input freed by
// the decoder is freed by the code that made it.
struct FfmpegInputDeleter {
    void (*close)(FfmpegInput*) = nullptr;
    void operator()(FfmpegInput* input) const
    {
        if (close != nullptr) close(input);
    }
};
using FfmpegInputPtr = std::unique_ptr<FfmpegInput, FfmpegInputDeleter>;

struct FfmpegOpening {
    FfmpegInputPtr input;
    DecodeFailure failure = DecodeFailure::none;
    std::string detail;
};

// Opens a file by its path, or a stream read from where it stands.
FfmpegOpening OpenFfmpegInput(const std::filesystem::path& path, AudioFacts& facts);
FfmpegOpening OpenFfmpegInput(UniqueFile stream, AudioFacts& facts);

// The next block, or null at the end or on failure (set in `failure`).
// Packets the codec refuses are counted in `damage` and skipped.
const DecodedBlock* NextFfmpegBlock(FfmpegInput& input, FrameDamage& damage, DecodeFailure& failure,
                                    std::string& detail);
int64_t FfmpegPacketCount(const FfmpegInput& input);

}  // namespace quelvane
