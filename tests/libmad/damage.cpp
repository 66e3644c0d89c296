/*
 * Builds the damaged streams for the differential tests: DamagedStream seeds one Random from seed
 * and index, takes the kind from the index, picks a base and a window of it, then applies that
 * kind's change. Every random choice comes from that one generator in a fixed order, so the same
 * bases, seed and index give the same bytes, and adding or moving any draw shifts every later one.
 * HeaderOffsets finds candidate headers by testing every byte offset, and Stretch rebuilds frames
 * as free-format ones of one length.
 */
#include "damage.h"

#include <algorithm>

namespace quelvane::madcheck {

const char* DamageName(Damage kind)
{
    // The order must match the Damage enumerators, since a kind's integer value indexes this
    // table.
    static const char* const names[kindCount] = {"bit-flips", "byte-runs", "cuts", "splices",
                                                 "free-format", "big-free-format", "header-fields", "layer-swap",
                                                 "truncation", "sync-injection", "main-data-begin", "random-frames"};
    return names[static_cast<int>(kind)];
}

static bool LooksLikeHeader(const unsigned char* p)
{
    // Checks the 11 sync bits, then rejects reserved version, layer, bitrate and sampling-rate
    // codes; the fourth byte is never examined.
    if (p[0] != 0xff || (p[1] & 0xe0) != 0xe0) return false;
    if (((p[1] >> 3) & 3) == 1) return false;  // reserved version
    if (((p[1] >> 1) & 3) == 0) return false;  // reserved layer
    if ((p[2] >> 4) == 15) return false;        // bad bitrate
    if (((p[2] >> 2) & 3) == 3) return false;   // reserved sampling rate
    return true;
}

std::vector<size_t> HeaderOffsets(const Bytes& data)
{
    std::vector<size_t> offsets;
    // Every offset is tried, so a match can also fall inside frame data.
    for (size_t i = 0; i + 4 <= data.size(); ++i)
        if (LooksLikeHeader(&data[i])) offsets.push_back(i);
    return offsets;
}

// A window of a base stream: most damage is tried on a few kilobytes, so
// that thousands of streams decode in seconds.
static Bytes Window(const Bytes& base, Random& random, size_t maxLength)
{
    if (base.size() <= maxLength) return base;
    const auto headers = HeaderOffsets(base);
    // By default a uniform offset that leaves room for maxLength bytes; 80% of the time a header
    // offset is used instead, clamped to the same limit, so after clamping it may no longer sit on
    // a header.
    size_t start = random.below(base.size() - maxLength + 1);
    if (!headers.empty() && random.chance(80)) {
        start = headers[random.below(headers.size())];
        start = std::min(start, base.size() - maxLength);
    }
    // From maxLength/4 to maxLength: with 12000 that is 3000 to 12000, and the end is clipped to
    // the base.
    const size_t length = maxLength / 4 + random.below(maxLength - maxLength / 4 + 1);
    return Bytes(base.begin() + static_cast<long>(start), base.begin() + static_cast<long>(std::min(base.size(), start + length)));
}

static void FlipBits(Bytes& data, Random& random, size_t count)
{
    if (data.empty()) return;
    // Byte and bit are drawn independently, so a bit can be flipped twice and come back.
    for (size_t i = 0; i < count; ++i) data[random.below(data.size())] ^= static_cast<unsigned char>(1u << random.below(8));
}

static void Stretch(Bytes& data, const std::vector<size_t>& headers, Random& random, size_t minFrame, size_t maxFrame,
                    bool keepLayer)
{
    // Rebuilds the stream with each frame's bytes followed by filler up to a
    // frame length chosen once (a free-format stream has one length).
    if (headers.empty()) return;
    // One length for every frame, e.g. 100 to 1500 for freeFormat; fillerKind 0 pads with zeros, 1
    // with 0x55, 2 with random bytes.
    const size_t length = minFrame + random.below(maxFrame - minFrame + 1);
    const unsigned fillerKind = static_cast<unsigned>(random.below(3));
    Bytes out;
    for (size_t h = 0; h < headers.size(); ++h) {
        const size_t begin = headers[h];
        const size_t end = h + 1 < headers.size() ? headers[h + 1] : data.size();
        Bytes frame(data.begin() + static_cast<long>(begin), data.begin() + static_cast<long>(end));
        // One frame in twenty gets up to two extra bytes; resize also cuts a frame longer than the
        // chosen length.
        frame.resize(length + (random.chance(5) ? random.below(3) : 0),
                     fillerKind == 0 ? 0 : static_cast<unsigned char>(fillerKind == 1 ? 0x55 : random.below(256)));
        // Random filler is redrawn byte by byte with the low bit cleared; the loop runs only over
        // bytes added by the resize.
        if (fillerKind == 2)
            for (size_t i = end - begin; i < frame.size(); ++i) frame[i] = static_cast<unsigned char>(random.below(256) & 0xfe);
        // The frame has at least three bytes because every caller's minimum length is 100 or more;
        // clearing the high nibble sets the bitrate index to free.
        frame[2] &= 0x0f;  // free bitrate
        // Unless keepLayer is set, one frame in ten also gets bit 0x02 of byte 2, the bit
        // headerFields toggles as padding.
        if (!keepLayer && random.chance(10)) frame[2] |= 0x02;
        out.insert(out.end(), frame.begin(), frame.end());
    }
    data = std::move(out);
}

Bytes DamagedStream(const std::vector<Bytes>& bases, uint64_t seed, uint64_t index, Damage* kindOut)
{
    Random random(seed * 0x100000001b3ull + index);
    // The kind comes from the index alone, so consecutive indices cycle through all twelve kinds.
    const Damage kind = static_cast<Damage>(index % kindCount);
    if (kindOut != nullptr) *kindOut = kind;
    // bases must not be empty, since below needs n > 0.
    const Bytes& base = bases[random.below(bases.size())];
    Bytes data = Window(base, random, 12'000);

    switch (kind) {
    case Damage::bitFlips:
        FlipBits(data, random, 1 + random.below(40));
        break;
    case Damage::byteRuns: {
        const size_t runs = 1 + random.below(6);
        // The empty check keeps below's argument positive.
        for (size_t r = 0; r < runs && !data.empty(); ++r) {
            const size_t at = random.below(data.size());
            const size_t length = std::min(data.size() - at, 1 + random.below(64));
            const unsigned mode = static_cast<unsigned>(random.below(3));
            for (size_t i = at; i < at + length; ++i)
                data[i] = mode == 0 ? 0 : mode == 1 ? 0xff : static_cast<unsigned char>(random.below(256));
        }
        break;
    }
    case Damage::cuts: {
        const size_t cuts = 1 + random.below(4);
        for (size_t c = 0; c < cuts && data.size() > 2; ++c) {
            const size_t at = random.below(data.size());
            // Half the cuts remove at most 8 bytes, the rest up to 2000, each clipped to the end
            // of the data.
            const size_t length = std::min(data.size() - at, 1 + random.below(random.chance(50) ? 8 : 2000));
            data.erase(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + length));
        }
        break;
    }
    case Damage::splices: {
        const size_t pieces = 2 + random.below(3);
        Bytes out;
        for (size_t p = 0; p < pieces; ++p) {
            // Each piece may come from any base, as a window of up to 4000 bytes.
            const Bytes piece = Window(bases[random.below(bases.size())], random, 4000);
            out.insert(out.end(), piece.begin(), piece.end());
        }
        data = std::move(out);
        if (random.chance(30)) FlipBits(data, random, 1 + random.below(8));
        break;
    }
    case Damage::freeFormat: {
        const auto headers = HeaderOffsets(data);
        if (random.chance(50)) {
            // Only the bitrate nibble changes, so the frames keep their original lengths.
            for (size_t h : headers) data[h + 2] &= 0x0f;
        } else {
            Stretch(data, headers, random, 100, 1500, false);
        }
        if (random.chance(30)) FlipBits(data, random, 1 + random.below(8));
        break;
    }
    case Damage::bigFreeFormat: {
        // Replaces the 12000-byte window with a larger one from the same base.
        data = Window(base, random, 30'000);
        Stretch(data, HeaderOffsets(data), random, 1500, 6000, true);
        if (random.chance(30)) FlipBits(data, random, 1 + random.below(8));
        break;
    }
    case Damage::headerFields: {
        const auto headers = HeaderOffsets(data);
        for (size_t h : headers) {
            if (!random.chance(30)) continue;
            const unsigned field = static_cast<unsigned>(random.below(6));
            unsigned char* p = &data[h];
            // Each chosen header gets one field redrawn; the new value may equal the old one or be
            // a reserved code.
            switch (field) {
            case 0: p[1] = static_cast<unsigned char>((p[1] & ~0x06) | (random.below(4) << 1)); break;  // layer
            case 1: p[2] = static_cast<unsigned char>((p[2] & 0x0f) | (random.below(16) << 4)); break;  // bitrate
            case 2: p[2] = static_cast<unsigned char>((p[2] & ~0x0c) | (random.below(4) << 2)); break;  // rate
            case 3: p[3] = static_cast<unsigned char>((p[3] & 0x3f) | (random.below(4) << 6)); break;   // mode
            case 4: p[1] ^= 0x01; break;                                                                  // protection
            default: p[2] ^= 0x02; break;                                                                 // padding
            }
        }
        break;
    }
    case Damage::layerSwap: {
        const unsigned layer = static_cast<unsigned>(1 + random.below(3));
        // The layer code is 1 to 3, never the reserved 0.
        for (size_t h : HeaderOffsets(data))
            data[h + 1] = static_cast<unsigned char>((data[h + 1] & ~0x06) | (layer << 1));
        if (random.chance(50))
            for (size_t h : HeaderOffsets(data)) data[h + 2] ^= static_cast<unsigned char>(random.below(4) << 4);
        break;
    }
    case Damage::truncation: {
        // Keeps 1 to size-1 bytes.
        if (data.size() > 1) data.resize(1 + random.below(data.size() - 1));
        if (random.chance(50)) {
            const size_t junk = random.below(600);
            for (size_t i = 0; i < junk; ++i) data.push_back(static_cast<unsigned char>(random.below(256)));
        }
        break;
    }
    case Damage::syncInjection: {
        const size_t count = 1 + random.below(20);
        for (size_t c = 0; c < count; ++c) {
            // at may equal the size, which appends.
            const size_t at = random.below(data.size() + 1);
            // Byte 1 keeps the top three sync bits and randomizes the rest, so the written bytes
            // may or may not pass LooksLikeHeader.
            unsigned char header[4] = {0xff, static_cast<unsigned char>(0xe0 | random.below(32)),
                                       static_cast<unsigned char>(random.below(256)),
                                       static_cast<unsigned char>(random.below(256))};
            const size_t length = 2 + random.below(3);
            // Inserts half the time, and always when overwriting would run past the end.
            if (random.chance(50) || at + length > data.size())
                data.insert(data.begin() + static_cast<long>(at), header, header + length);
            else
                std::copy(header, header + length, data.begin() + static_cast<long>(at));
        }
        break;
    }
    case Damage::mainDataBegin: {
        for (size_t h : HeaderOffsets(data)) {
            if (((data[h + 1] >> 1) & 3) != 1 || !random.chance(40)) continue;  // Layer III only
            // Side information starts after the 4-byte header, plus 2 bytes of CRC when the
            // protection bit is 0.
            const size_t side = h + 4 + ((data[h + 1] & 1) ? 0 : 2);
            if (side + 4 > data.size()) continue;
            if (random.chance(60)) {
                data[side] = static_cast<unsigned char>(random.below(256));  // main_data_begin's high bits
                if (random.chance(50)) data[side + 1] ^= 0x80;
            } else {
                data[side + 2] = static_cast<unsigned char>(random.below(256));  // into part2_3_length
                data[side + 3] = static_cast<unsigned char>(random.below(256));
            }
        }
        break;
    }
    case Damage::randomFrames: {
        for (size_t h : HeaderOffsets(data)) {
            // Up to 399 bytes after each header are randomized, clipped to the data; the offsets
            // come from one scan before any change, so a header overwritten by an earlier frame's
            // noise is still used.
            const size_t end = std::min(data.size(), h + 4 + random.below(400));
            for (size_t i = h + 4; i < end; ++i) data[i] = static_cast<unsigned char>(random.below(256));
        }
        break;
    }
    }
    return data;
}

}  // namespace quelvane::madcheck
