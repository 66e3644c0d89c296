#include "analysis/encoder_bandwidth.h"

#include <array>
#include <cmath>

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

// Where this engine finds the wall in decodes of 8 s of the project's pink
// noise and music at 44.1 kHz (Opus: 48 kHz), encoded by lame 3.100 and by
// FFmpeg 5.1's aac, libvorbis and libopus. ffmpeg's AAC leaves no wall on
// the music at 96k and above; the full-band settings (lame -V0, AAC 256k,
// Vorbis q6 and up) have none to list.
struct MeasuredSource {
    const char* name;
    double hz;
    bool opusRate;  // measured at 48 kHz, the only rate Opus decodes to
};
constexpr std::array<MeasuredSource, 14> measuredSources{{
    {"AAC 64k", 12'500, false},
    {"MP3 96 kbps", 15'300, false},
    {"Vorbis q0", 15'300, false},
    {"AAC 96k", 15'960, false},
    {"Vorbis q2", 16'650, false},
    {"MP3 128 kbps or -V5/-V6", 16'670, false},
    {"AAC 128k", 17'310, false},
    {"MP3 160 kbps or -V4", 17'350, false},
    {"MP3 192 kbps or -V2", 18'730, false},
    {"Vorbis q4", 19'250, false},
    {"AAC 192k", 19'390, false},
    {"MP3 224/256 kbps or -V1", 19'440, false},
    {"MP3 320 kbps", 20'130, false},
    {"Opus 48k-192k", 20'200, true},
}};
constexpr double likelySourceToleranceHz = 400.0;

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

std::string LikelySources(double hz, unsigned sampleRate)
{
    std::string names;
    for (const MeasuredSource& source : measuredSources) {
        if (std::fabs(source.hz - hz) > likelySourceToleranceHz) continue;
        if (source.opusRate && sampleRate != 48'000) continue;
        if (!names.empty()) names += ", ";
        names += source.name;
    }
    return names;
}

}  // namespace quelvane
