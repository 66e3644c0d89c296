// Deterministically damaged MPEG audio streams for the differential tests:
// from a set of base streams and an index, one damaged stream, always the
// same for the same bases and index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quelvane::madcheck {

using Bytes = std::vector<unsigned char>;

class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t next()
    {  // splitmix64
        uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, n) (n > 0).
    size_t below(size_t n) { return static_cast<size_t>(next() % n); }
    bool chance(unsigned percent) { return below(100) < percent; }

private:
    uint64_t state_;
};

// The kinds of damage, each index taking the kind index % kindCount.
enum class Damage {
    bitFlips,       // 1 to 40 bits flipped
    byteRuns,       // runs of bytes set to 0, 0xff or random values
    cuts,           // 1 to 4 stretches removed
    splices,        // pieces of two to four streams one after the other
    freeFormat,     // every header's bitrate set to free, frames optionally stretched
    bigFreeFormat,  // free-format Layer III frames stretched to 1.5 to 6 KB
    headerFields,   // random header fields rewritten in some headers
    layerSwap,      // every frame declared another layer
    truncation,     // cut short, with or without junk behind
    syncInjection,  // sync words and header-like bytes inserted or written
    mainDataBegin,  // Layer III main_data_begin and part2_3_length rewritten
    randomFrames,   // valid-looking headers followed by random data
};
constexpr int kindCount = 12;
const char* DamageName(Damage kind);

// Offsets of the frame headers of `data` that look valid (sync, layer,
// bitrate and sampling rate not reserved), found by scanning every byte.
std::vector<size_t> HeaderOffsets(const Bytes& data);

// The damaged stream number `index` made from `bases` with `seed`.
Bytes DamagedStream(const std::vector<Bytes>& bases, uint64_t seed, uint64_t index, Damage* kind = nullptr);

}  // namespace quelvane::madcheck
