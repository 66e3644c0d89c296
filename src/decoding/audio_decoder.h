// Turns any audio file into blocks of samples. The file's format is found by
// its content: MPEG audio (after a run of valid frame headers) goes through
// libmad, everything else through FFmpeg. No codec type shows here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "decoding/decoded_audio.h"
#include "frames/frame_damage.h"
#include "platform/native_file.h"

namespace quelvane {

// Why a file yields no audio, or not all of it.
enum class DecodeFailure {
    none,
    cannotOpen,     // the file cannot be opened (the system's reason in `detail`)
    readFailed,     // reading stopped with an error part-way
    notAudio,       // neither MPEG audio nor a format FFmpeg knows
    noDecoder,      // a known format without a decoder here (its name in `detail`)
    noAudioStream,  // a known container holding no audio
    damaged,        // decoding stopped after too many errors
    outOfMemory,
};

// The tool's words for a failure: "cannot open: No such file or directory",
// "Monkey's Audio: no decoder available", "decoding stopped after 12 frames".
// `detail` is what the decoder recorded with it.
std::string DescribeFailure(DecodeFailure failure, std::string_view detail, int64_t frames);

class AudioDecoder {
public:
    AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;
    ~AudioDecoder();

    // Opens a file by its native path, or an opened stream such as standard
    // input (read once from where it stands; `name` is for messages). False
    // on failure, with failure() telling why.
    bool open(const std::filesystem::path& path);
    bool open(UniqueFile stream, std::string name);

    // What the file declares, known once open; when the end is reached,
    // a duration nothing declared is the decoded one, and an MPEG file whose
    // frames vary in bitrate without saying so gets vbr and its average.
    const AudioFacts& facts() const;
    // The next block of every channel; valid until the next call. Null at the
    // end, or on failure (failure() is then not `none`).
    const DecodedBlock* next();

    DecodeFailure failure() const;
    const std::string& failureDetail() const;
    std::string message() const;  // DescribeFailure of the above
    // What was skipped: MPEG frames lost to sync searches and damaged frames
    // (see FrameDamage); for other formats the packets the codec refused,
    // counted as bad frames.
    const FrameDamage& damage() const;
    // Frames (MPEG) or packets (FFmpeg) decoded so far.
    int64_t frameCount() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace quelvane
