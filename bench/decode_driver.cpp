// decode_driver FILE
//
// Decodes FILE through AudioDecoder, reading every sample of every channel
// as an analysis would, and does nothing else: the floor under the tool's
// analysis of any format. Prints the samples per channel and the largest
// magnitude, so that no work can be left out.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>

#include "decoding/audio_decoder.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: decode_driver FILE\n");
        return 2;
    }
    quelvane::AudioDecoder decoder;
    if (!decoder.open(std::filesystem::path(argv[1]))) {
        std::fprintf(stderr, "decode_driver: %s: %s\n", argv[1], decoder.message().c_str());
        return 1;
    }
    size_t samples = 0;
    // The largest magnitude, taken from the floats' bits: for numbers the
    // order of the bits without the sign is the order of the magnitudes,
    // and integer maxima run in vector lanes where float ones may not.
    uint32_t peakBits = 0;
    while (const quelvane::DecodedBlock* block = decoder.next()) {
        samples += block->length;
        for (const auto& channel : block->channels)
            for (float x : channel) peakBits = std::max(peakBits, std::bit_cast<uint32_t>(x) & 0x7FFF'FFFFu);
    }
    if (decoder.failure() != quelvane::DecodeFailure::none) {
        std::fprintf(stderr, "decode_driver: %s: %s\n", argv[1], decoder.message().c_str());
        return 1;
    }
    std::printf("%zu samples per channel, peak %.6f\n", samples, double(std::bit_cast<float>(peakBits)));
    return 0;
}
