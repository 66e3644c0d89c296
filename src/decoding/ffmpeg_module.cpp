// The module that FFmpeg's libraries are linked to (see ffmpeg_backend.h):
// its one exported function hands the decoder the functions of
// ffmpeg_input.h.
#include "decoding/ffmpeg_backend.h"

extern "C" __attribute__((visibility("default"))) const quelvane::FfmpegBackend* quelvane_ffmpeg_backend()
{
    using namespace quelvane;
    static const FfmpegBackend backend{
        static_cast<FfmpegOpening (*)(const std::filesystem::path&, AudioFacts&)>(OpenFfmpegInput),
        static_cast<FfmpegOpening (*)(UniqueFile, AudioFacts&)>(OpenFfmpegInput),
        NextFfmpegBlock,
        FfmpegPacketCount,
    };
    return &backend;
}
