// The bandwidth that an encoder gives at a bitrate, measured on lame 3.100
// (its "transition band" at 44.1 kHz stereo, the upper end), to tell a file
// whose content ends far below what its bitrate would keep.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "decoding/decoded_audio.h"

namespace quelvane {

struct EncoderBandwidth {
    int bitrateKbps;   // CBR, stereo
    double lowpassHz;  // where lame's lowpass filter ends
};

// What the facts say the content should reach: the lowpass the encoder
// wrote in its tag, else lame's own for a CBR MP3 of that bitrate; nullopt
// when unknown (other codecs, VBR without a tag).
std::optional<double> ExpectedBandwidthHz(const AudioFacts& facts);

// The highest CBR bitrate whose lame lowpass lies at or below `hz` (plus a
// margin); nullopt when even the lowest lies above it.
std::optional<int> LikelySourceBitrateKbps(double hz);

// The encoder settings whose decodes this engine measured within 400 Hz of
// `hz`, in words ("MP3 128 kbps, Vorbis q2"); empty when none.
std::string LikelySources(double hz, unsigned sampleRate);

}  // namespace quelvane
