// How many bits of an integer sample ever change: the low bits that hold one
// value in every sample of every channel (zeros, or a pattern such as 0x80
// or 0xFF that a converter wrote) are padding, not audio.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace quelvane {

struct UsedBits {
    unsigned declaredBits = 0;
    bool seen = false;     // a sample has been counted
    int32_t first = 0;     // the first sample seen
    uint32_t changed = 0;  // the bits in which some sample differs from the first
};

// Counts `samples`, right-aligned in the declared bits.
void AddSamples(UsedBits& bits, std::span<const int32_t> samples);

// The bits from the top down to the lowest that ever changes; nullopt
// without samples, 0 when every sample is the same.
std::optional<unsigned> UsedBitCount(const UsedBits& bits);

}  // namespace quelvane
