// MPEG audio frame headers and the information frame that encoders put
// first (Xing/Info with the LAME tag, or VBRI), read from bytes: what tells
// a file of MPEG audio from other bytes, and what it says of itself.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace quelvane {

struct MpegHeader {
    int version = 1;  // 1, 2, or 25 for MPEG-2.5
    int layer = 3;
    unsigned sampleRate = 0;
    unsigned channels = 0;
    int32_t bitrate = 0;  // bits per second; 0 for free format
    int32_t length = 0;   // bytes of the frame; 0 for free format
    int32_t samples = 0;  // samples per channel of the frame
    bool mono = false;
};

// The header at bytes[0..3], or nullopt when it is none (no sync word, or a
// reserved version, layer, bitrate, rate or emphasis).
std::optional<MpegHeader> ParseMpegHeader(std::span<const unsigned char> bytes);

// Where in `bytes` a run of `needed` consecutive frames starts: valid headers
// of one version, layer and rate, each where the previous one ends (for free
// format, at the distance of the first two). nullopt when there is none.
std::optional<size_t> FindMpegFrameRun(std::span<const unsigned char> bytes, int needed = 4);

// What the first frame's Xing/Info or VBRI header says; every field empty
// when it has none.
struct MpegInfoFrame {
    bool present = false;
    bool vbr = false;               // "Xing" or VBRI; "Info" marks a constant bitrate
    std::optional<int64_t> frames;  // audio frames after the information frame
    std::optional<int64_t> bytes;
    std::string encoder;    // "LAME3.100"
    std::string vbrMethod;  // "CBR", "ABR", "VBR"
    std::optional<int32_t> lowpassHz;
};

MpegInfoFrame ParseMpegInfoFrame(std::span<const unsigned char> frame, const MpegHeader& header);

}  // namespace quelvane
