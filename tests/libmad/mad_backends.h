// Decodes a buffer with one of two libmads and records what each call of
// mad_frame_decode gave, for the differential tests (tests/libmad/) and the
// differential fuzz target (fuzz/libmad_diff_fuzzer.cpp):
//   - the project's libmad (scripts/build-libmad.sh, linked statically);
//   - Debian's libmad0, loaded with dlopen("libmad.so.0") into a namespace
//     of its own, so that neither library's symbols bind to the other's
//     (the project's libmad is built with hidden symbols as well).
// Each backend is its own translation unit compiled against its library's
// mad.h, since the project's fixes change the size of libmad's records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quelvane::madcheck {

// One call of mad_frame_decode: a decoded frame (error 0) with checksums of
// its synthesised channels (the second 0 for a single-channel frame, and
// when only the first is compared), or a decoder error code (MAD_ERROR_*).
struct DecodeEvent {
    uint32_t error = 0;
    uint32_t first = 0;
    uint32_t second = 0;
    bool operator==(const DecodeEvent&) const = default;
};

struct DecodeResult {
    std::vector<DecodeEvent> events;
    uint32_t frames = 0;
    uint32_t errors = 0;
    bool operator==(const DecodeResult&) const = default;
};

// What is decoded and compared: every channel, as libmad does by itself; or
// the first channel alone, which the project's libmad then decodes with
// MAD_OPTION_FIRSTCHANNEL (as the exports do) and Debian's decodes in full.
enum class Compared { allChannels, firstChannel };

// Which of the project's libmad's code decodes: the fastest the processor
// has (AVX2, else SSE4.1, else scalar), as in the tool; the fastest without
// AVX2 (MAD_OPTION_NOAVX2: the SSE4.1 code on a processor with SSE4.1); or
// libmad's scalar code everywhere (MAD_OPTION_SCALAR). So every tier is
// compared on an AVX2 machine.
enum class ProjectCode { fastest, noAvx2, scalar };

// Each code's name in the tests' output ("fastest", "no-avx2", "scalar").
const char* ProjectCodeName(ProjectCode code);

// Decodes `data` the way the frame source does: the whole input as one
// buffer with MAD_BUFFER_GUARD zero bytes behind it, every recoverable error
// skipped, every frame synthesised; stops at the end of the buffer or at an
// unrecoverable error.
DecodeResult DecodeWithProjectLibmad(const unsigned char* data, size_t size, Compared compared, ProjectCode code);

// The same with Debian's libmad0. False (and `why` set) when it cannot be loaded.
bool SystemLibmadAvailable(std::string* why = nullptr);
DecodeResult DecodeWithSystemLibmad(const unsigned char* data, size_t size, Compared compared);

// The checksum of one channel of a frame: FNV-1a over the sample count, the
// rate, the frame's channel count and every sample of the channel.
inline uint32_t FrameChecksum(const int32_t* samples, unsigned length, unsigned rate, unsigned channels)
{
    uint32_t h = 2166136261u;
    auto add = [&h](uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            h ^= (v >> (8 * i)) & 0xff;
            h *= 16777619u;
        }
    };
    add(length);
    add(rate);
    add(channels);
    for (unsigned i = 0; i < length; ++i) add(static_cast<uint32_t>(samples[i]));
    return h;
}

// A stable digest of a whole result, and a line that tells where two differ.
uint64_t Digest(const DecodeResult& result);
std::string DescribeDifference(const DecodeResult& project, const DecodeResult& system);

}  // namespace quelvane::madcheck
