// What decoding yields: the facts of a file, and its audio one block of
// samples at a time. Plain records, shared by every decoder and read by the
// analysis; no codec type appears here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quelvane {

// What a file says of itself, before and while it is decoded.
struct AudioFacts {
    std::string format;                   // the container in words: "MPEG audio", "FLAC", "WAV", "AIFF", "MP4", "Ogg", ...
    std::string codec;                    // the codec's short name: "mp3", "mp2", "mp1", "flac", "alac", "pcm_s16le", "aac", "vorbis", "opus", ...
    bool lossless = false;                // the codec keeps every bit (PCM, FLAC, ALAC, WavPack, ...)
    unsigned sampleRate = 0;              // Hz
    unsigned channels = 0;
    unsigned bitsPerSample = 0;           // declared bits of an integer sample; 0 for lossy and float codecs
    std::optional<int64_t> bitrate;       // bits per second: declared, or the average over the file
    bool vbr = false;                     // the bitrate varies from frame to frame
    std::optional<double> durationSeconds;  // declared (tags, headers), or measured once decoded
    std::string encoder;                  // from tags or the LAME/Xing header: "LAME3.100", "" when unknown
    std::string vbrMethod;                // MP3 LAME tag: "CBR", "ABR", "VBR", "" when unknown
    std::optional<int32_t> tagLowpassHz;  // MP3 LAME tag: the lowpass the encoder wrote
};

// One block of decoded audio, owned by the decoder and valid until its next
// read. Samples are planar floats at full scale 1.0, one span per channel.
struct DecodedBlock {
    unsigned sampleRate = 0;
    size_t length = 0;                             // samples per channel
    std::vector<std::span<const float>> channels;  // every channel the decoder was opened for
    // The integer samples as the file stores them (right-aligned in
    // bitsPerSample bits), planar like `channels`; empty unless the codec
    // stores integers (PCM, FLAC, ALAC, ...). What the used-bits measure reads.
    std::vector<std::span<const int32_t>> integerChannels;
    // MPEG audio only: the first channel in libmad's fixed point (28
    // fractional bits), the input of the exact cut-off report; empty otherwise.
    std::span<const int32_t> exactFirstChannel;
    // The block was decoded from bytes inside a tag (junk taken for audio):
    // the analysis leaves it out.
    bool insideTag = false;
};

}  // namespace quelvane
