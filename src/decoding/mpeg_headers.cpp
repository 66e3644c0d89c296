/*
 * Reads MPEG audio frame headers, finds where a run of consecutive frames starts, and reads a
 * Xing/Info header (with its LAME tag) or a VBRI header inside a frame. ParseMpegHeader turns four
 * bytes into version, layer, rate, channels, bitrate and frame length. FindMpegFrameRun calls it
 * at each byte offset and follows frame lengths to confirm a run. ParseMpegInfoFrame takes one
 * frame's bytes together with the header parsed from them.
 */
#include "decoding/mpeg_headers.h"

#include <algorithm>
#include <cstring>

namespace quelvane {

namespace {

// kbps by [MPEG-1 ? 0 : 1][layer - 1][index].
constexpr int16_t bitrates[2][3][15] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
};
// MPEG-1 rates; ParseMpegHeader halves them for version 2 and quarters them for version 2.5.
constexpr unsigned mpeg1Rates[3] = {44100, 48000, 32000};

uint32_t BigEndian32(const unsigned char* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Frames of one stream may differ in bitrate, padding and channel mode, but not in version, layer
// or rate.
bool SameStream(const MpegHeader& a, const MpegHeader& b)
{
    return a.version == b.version && a.layer == b.layer && a.sampleRate == b.sampleRate;
}

}  // namespace

std::optional<MpegHeader> ParseMpegHeader(std::span<const unsigned char> bytes)
{
    // The sync needs eleven set bits: all of the first byte and the top three bits of the second.
    if (bytes.size() < 4 || bytes[0] != 0xFF || (bytes[1] & 0xE0) != 0xE0) return std::nullopt;
    const int versionBits = (bytes[1] >> 3) & 3;
    const int layerBits = (bytes[1] >> 1) & 3;
    const int bitrateIndex = bytes[2] >> 4;
    const int rateIndex = (bytes[2] >> 2) & 3;
    // Rejects field values that no valid header uses, which lets fewer random bytes pass as a
    // header.
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 15 || rateIndex == 3 || (bytes[3] & 3) == 2)
        return std::nullopt;
    MpegHeader header;
    // Version bits 3 give 1 and 2 give 2; 0 gives 25, standing for 2.5. The value 1 was rejected
    // above.
    header.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    header.layer = 4 - layerBits;
    // For version 2, rate index 0 gives 44100 >> 1 = 22050 Hz; for version 2.5 it gives 44100 >> 2
    // = 11025 Hz.
    header.sampleRate = mpeg1Rates[rateIndex] >> (header.version == 1 ? 0 : header.version == 2 ? 1 : 2);
    header.mono = (bytes[3] >> 6) == 3;
    header.channels = header.mono ? 1 : 2;
    // Bitrate index 0 gives 0, a free-format frame whose length stays 0 here.
    header.bitrate = bitrates[header.version == 1 ? 0 : 1][header.layer - 1][bitrateIndex] * 1000;
    const bool lowRate = header.version != 1;
    header.samples = header.layer == 1 ? 384 : (header.layer == 3 && lowRate) ? 576 : 1152;
    const int padding = (bytes[2] >> 1) & 1;
    if (header.bitrate != 0) {
        if (header.layer == 1) {
            header.length = (12 * header.bitrate / int32_t(header.sampleRate) + padding) * 4;
        } else {
            const int32_t slots = (header.layer == 3 && lowRate) ? 72 : 144;
            // MPEG-1 Layer III at 128 kbps and 44100 Hz: 144 × 128000 / 44100 = 417 with integer
            // division, or 418 with the padding slot.
            header.length = slots * header.bitrate / int32_t(header.sampleRate) + padding;
        }
    }
    return header;
}

std::optional<size_t> FindMpegFrameRun(std::span<const unsigned char> bytes, int needed)
{
    for (size_t start = 0; start + 4 <= bytes.size(); ++start) {
        const auto first = ParseMpegHeader(bytes.subspan(start));
        if (!first) continue;
        // A free-format stream's frames are as long as the distance to the
        // next header of the same stream, give or take the padding slot.
        int32_t freeLength = 0;
        if (first->length == 0) {
            // Searches at most 4000 bytes ahead for the next free-format header of the same
            // stream; without one, this start is dropped.
            for (size_t at = start + 4; at + 4 <= bytes.size() && at - start <= 4000; ++at) {
                const auto next = ParseMpegHeader(bytes.subspan(at));
                if (next && SameStream(*next, *first) && next->bitrate == 0) {
                    freeLength = int32_t(at - start);
                    break;
                }
            }
            if (freeLength == 0) continue;
        }
        size_t at = start;
        int found = 0;
        MpegHeader header = *first;
        // Steps frame by frame. With `needed` 3, valid headers must stand at start, start + L0 and
        // start + L0 + L1; the end of the last frame is not checked.
        while (found < needed) {
            size_t length = header.length != 0 ? size_t(header.length) : size_t(freeLength);
            at += length;
            ++found;
            if (found == needed) break;
            auto next = ParseMpegHeader(bytes.subspan(std::min(at, bytes.size())));
            // The free-format length was measured on one frame, and a padded frame is one byte
            // longer, so one byte further is also tried.
            if (!next && header.length == 0 && at + 1 <= bytes.size()) {
                ++at;  // a padded free-format frame
                next = ParseMpegHeader(bytes.subspan(std::min(at, bytes.size())));
            }
            // The run breaks when the next header is missing, belongs to another stream, or
            // switches between free format and a fixed bitrate; the scan then goes on from start +
            // 1.
            if (!next || !SameStream(*next, *first) || (next->bitrate == 0) != (first->bitrate == 0)) break;
            header = *next;
        }
        if (found == needed) return start;
    }
    return std::nullopt;
}

MpegInfoFrame ParseMpegInfoFrame(std::span<const unsigned char> frame, const MpegHeader& header)
{
    MpegInfoFrame info;
    // The Xing header sits behind the side information, whose size depends
    // on the version and the channels.
    const size_t sideInfo = header.version == 1 ? (header.mono ? 17 : 32) : (header.mono ? 9 : 17);
    // For MPEG-1 stereo this is 4 + 32 = 36.
    const size_t xing = 4 + sideInfo;
    auto has = [&](size_t at, size_t count) { return at + count <= frame.size(); };
    if (header.layer == 3 && has(xing, 8) &&
        (std::memcmp(&frame[xing], "Xing", 4) == 0 || std::memcmp(&frame[xing], "Info", 4) == 0)) {
        info.present = true;
        // "Xing" marks a variable-bitrate file, "Info" a constant one.
        info.vbr = frame[xing] == 'X';
        const uint32_t flags = BigEndian32(&frame[xing + 4]);
        size_t at = xing + 8;
        if ((flags & 1) && has(at, 4)) info.frames = BigEndian32(&frame[at]), at += 4;
        if ((flags & 2) && has(at, 4)) info.bytes = BigEndian32(&frame[at]), at += 4;
        // Flags 4 and 8 mark fields that are skipped, 100 and 4 bytes long.
        if (flags & 4) at += 100;
        if (flags & 8) at += 4;
        // The LAME tag: nine characters of encoder, the VBR method in the low
        // nibble of the next byte, then the lowpass in units of 100 Hz.
        if (has(at, 11) && (std::memcmp(&frame[at], "LAME", 4) == 0 || std::memcmp(&frame[at], "Lavc", 4) == 0 ||
                            std::memcmp(&frame[at], "Lavf", 4) == 0)) {
            std::string encoder(reinterpret_cast<const char*>(&frame[at]), 9);
            // Nine bytes are cut at the first non-printable byte and then stripped of trailing
            // spaces, so "LAME3.100" stays whole.
            encoder.erase(std::find_if(encoder.begin(), encoder.end(), [](char c) { return c < ' ' || c > '~'; }),
                          encoder.end());
            while (!encoder.empty() && encoder.back() == ' ') encoder.pop_back();
            info.encoder = encoder;
            const int method = frame[at + 9] & 0x0F;
            if (method == 1 || method == 8) info.vbrMethod = "CBR";
            if (method == 2 || method == 9) info.vbrMethod = "ABR";
            if (method >= 3 && method <= 6) info.vbrMethod = "VBR";
            // A byte of 195 gives 19500 Hz; 0 leaves the lowpass unset.
            if (frame[at + 10] != 0) info.lowpassHz = int32_t(frame[at + 10]) * 100;
        }
        return info;
    }
    // Fraunhofer's VBRI header, 32 bytes behind the frame header.
    if (has(36, 18) && std::memcmp(&frame[36], "VBRI", 4) == 0) {
        info.present = true;
        info.vbr = true;
        info.bytes = BigEndian32(&frame[46]);
        info.frames = BigEndian32(&frame[50]);
        info.encoder = "FhG";
    }
    return info;
}

}  // namespace quelvane
