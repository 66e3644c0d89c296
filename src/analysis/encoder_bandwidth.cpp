#include "analysis/encoder_bandwidth.h"

#include <array>

namespace quelvane {
namespace {

// `lame --verbose -b N` on 44.1 kHz stereo: "transition band: A Hz - B Hz";
// B is kept. The VBR presets fall on the same filters: -V1 as 224, -V2 as
// 192, -V3 17960-18494, -V4 as 160, -V5 and -V6 as 128; -V0 has none, and
// -V7 to -V9 resample to 32, 24 and 22.05 kHz instead.
constexpr std::array<EncoderBandwidth, 8> lameCbr{{
    {96, 15484},
    {112, 15648},
    {128, 17071},
    {160, 17782},
    {192, 19205},
    {224, 19916},
    {256, 19916},
    {320, 20627},
}};
constexpr size_t measured = lameCbr.size();

// How far below the lowpass the measured content of an encode may end.
constexpr double sourceMarginHz = 700.0;

}  // namespace

std::optional<double> ExpectedBandwidthHz(const AudioFacts& facts)
{
    if (facts.tagLowpassHz && *facts.tagLowpassHz > 0) return static_cast<double>(*facts.tagLowpassHz);
    if (facts.codec != "mp3" || !facts.bitrate || facts.vbr || facts.channels == 0) return std::nullopt;
    if (facts.sampleRate != 44100 && facts.sampleRate != 48000) return std::nullopt;
    // Per stereo pair: a mono file of 64 kbps is filtered like a stereo one of 128.
    const double stereoKbps = static_cast<double>(*facts.bitrate) / 1000.0 * 2.0 / facts.channels;
    std::optional<double> lowpass;
    for (size_t i = 0; i < measured; ++i)
        if (lameCbr[i].bitrateKbps <= stereoKbps + 0.5) lowpass = lameCbr[i].lowpassHz;
    return lowpass;
}

std::optional<int> LikelySourceBitrateKbps(double hz)
{
    std::optional<int> bitrate;
    for (size_t i = 0; i < measured; ++i)
        if (lameCbr[i].lowpassHz <= hz + sourceMarginHz) bitrate = lameCbr[i].bitrateKbps;
    return bitrate;
}

}  // namespace quelvane
