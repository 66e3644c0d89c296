/*
 * Turns a DecodeFailure, the detail the decoder recorded with it and the frame count so far into
 * the one-line message the tool prints; `none` gives an empty string.
 */
#include "decoding/audio_decoder.h"

namespace quelvane {

std::string DescribeFailure(DecodeFailure failure, std::string_view detail, int64_t frames)
{
    const std::string what(detail);
    switch (failure) {
        case DecodeFailure::none:
            return "";
        case DecodeFailure::cannotOpen:
            return "cannot open: " + what;
        case DecodeFailure::readFailed:
            // The singular is used only for exactly one: 1 gives "1 frame", while 0 and 2 give
            // "frames". The detail is added after a colon only when there is one.
            return "read error after " + std::to_string(frames) + (frames == 1 ? " frame" : " frames") +
                   (what.empty() ? "" : ": " + what);
        case DecodeFailure::notAudio:
            return "not an audio file FFmpeg or libmad can read";
        case DecodeFailure::noDecoder:
            return (what.empty() ? "unknown format" : what) + ": no decoder available";
        case DecodeFailure::noAudioStream:
            return (what.empty() ? "unknown format" : what) + ": no audio stream";
        case DecodeFailure::damaged:
            return "decoding stopped after " + std::to_string(frames) + (frames == 1 ? " frame" : " frames");
        case DecodeFailure::outOfMemory:
            return "out of memory";
    }
    // Reached only for a value outside the enum's named cases.
    return "";
}

}  // namespace quelvane
