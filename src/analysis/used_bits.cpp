/*
 * Finds which low bits of integer samples never change. AddSamples ORs each sample's XOR with the
 * first sample ever seen into `changed`, and UsedBitCount counts the declared bits above that
 * mask's lowest set bit.
 */
#include "analysis/used_bits.h"

#include <bit>

namespace quelvane {

void AddSamples(UsedBits& bits, std::span<const int32_t> samples)
{
    if (samples.empty()) return;
    if (!bits.seen) {
        bits.first = samples[0];
        bits.seen = true;
    }
    uint32_t changed = bits.changed;
    const auto first = static_cast<uint32_t>(bits.first);
    for (int32_t sample : samples) changed |= static_cast<uint32_t>(sample) ^ first;
    bits.changed = changed;
}

std::optional<unsigned> UsedBitCount(const UsedBits& bits)
{
    if (!bits.seen) return std::nullopt;
    if (bits.changed == 0) return 0u;
    // Example: 24 declared bits, lowest changing bit 8: 16 used.
    const auto constantLowBits = static_cast<unsigned>(std::countr_zero(bits.changed));
    return bits.declaredBits > constantLowBits ? bits.declaredBits - constantLowBits : 0u;
}

}  // namespace quelvane
