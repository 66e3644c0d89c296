#include "frames/audio_tags.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace quelvane {

namespace {

bool StartsWith(std::span<const unsigned char> bytes, std::string_view text)
{
    return bytes.size() >= text.size() && std::memcmp(bytes.data(), text.data(), text.size()) == 0;
}

uint32_t LittleEndian32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// ID3v2 sizes keep the top bit of each byte clear ("synchsafe"), so that no
// false frame sync appears in the header.
std::optional<uint32_t> SynchsafeSize(const unsigned char* p)
{
    if ((p[0] | p[1] | p[2] | p[3]) & 0x80) return std::nullopt;
    return uint32_t(p[0]) << 21 | uint32_t(p[1]) << 14 | uint32_t(p[2]) << 7 | uint32_t(p[3]);
}

// An ID3v2 header or footer ("ID3" or "3DI"): version 2 to 4, a revision
// below 0xFF, no undefined flag and a synchsafe size. The tag's whole length.
std::optional<int64_t> Id3v2Length(std::span<const unsigned char> bytes, std::string_view magic)
{
    if (bytes.size() < 10 || !StartsWith(bytes, magic)) return std::nullopt;
    if (bytes[3] < 2 || bytes[3] > 4 || bytes[4] == 0xFF || (bytes[5] & 0x0F) != 0) return std::nullopt;
    const auto size = SynchsafeSize(bytes.data() + 6);
    if (!size) return std::nullopt;
    const bool footer = bytes[3] == 4 && (bytes[5] & 0x10) != 0;
    return int64_t(10) + *size + (footer ? 10 : 0);
}

// APE tag header or footer: "APETAGEX", version, size of the items and the
// footer, item count, flags (bit 31: the tag has a header; bit 29: this is
// the header).
struct ApeBlock {
    int64_t itemsAndFooter;
    bool hasHeader;
    bool isHeader;
};

std::optional<ApeBlock> ApeBlockAt(std::span<const unsigned char> bytes)
{
    if (bytes.size() < 32 || !StartsWith(bytes, "APETAGEX")) return std::nullopt;
    const uint32_t size = LittleEndian32(bytes.data() + 12);
    const uint32_t flags = LittleEndian32(bytes.data() + 20);
    if (size < 32) return std::nullopt;
    return ApeBlock{size, (flags & 0x80000000u) != 0, (flags & 0x20000000u) != 0};
}

}  // namespace

std::optional<int64_t> TagLengthAt(std::span<const unsigned char> bytes)
{
    if (const auto id3 = Id3v2Length(bytes, "ID3")) return id3;
    if (const auto ape = ApeBlockAt(bytes)) {
        // A footer met from the front belongs to a tag whose items came before.
        return ape->isHeader ? 32 + ape->itemsAndFooter : 32;
    }
    if (StartsWith(bytes, "TAG")) return 128;
    return std::nullopt;
}

int64_t TagsAtEndStart(int64_t fileSize, const ReadBytesAt& read)
{
    int64_t end = fileSize;
    std::array<unsigned char, 32> tail{};
    // Reads the `count` bytes before `end` into the front of `tail`.
    auto before = [&](int64_t count) {
        return end >= count && read(end - count, std::span(tail.data(), size_t(count))) == size_t(count);
    };
    // Each round strips one tag off the end; a handful is all a file has.
    for (int round = 0; round < 16; ++round) {
        std::array<unsigned char, 3> magic{};
        if (end >= 128 && read(end - 128, magic) == 3 && StartsWith(magic, "TAG")) {
            end -= 128;
            continue;
        }
        if (before(32)) {
            if (const auto ape = ApeBlockAt(tail); ape && !ape->isHeader) {
                const int64_t length = ape->itemsAndFooter + (ape->hasHeader ? 32 : 0);
                if (length <= end) {
                    end -= length;
                    continue;
                }
            }
        }
        if (before(10)) {
            if (const auto id3 = Id3v2Length(std::span(tail.data(), 10), "3DI"); id3 && *id3 <= end) {
                end -= *id3;
                continue;
            }
        }
        // Lyrics3 v2 ends with its size in six digits and "LYRICS200", the
        // size counting from "LYRICSBEGIN" up to the digits.
        if (before(15) && std::memcmp(tail.data() + 6, "LYRICS200", 9) == 0 &&
            std::all_of(tail.begin(), tail.begin() + 6, [](unsigned char c) { return c >= '0' && c <= '9'; })) {
            const int64_t size = std::stoll(std::string(tail.begin(), tail.begin() + 6));
            if (size + 15 <= end) {
                end -= size + 15;
                continue;
            }
        }
        // Lyrics3 v1 ends with "LYRICSEND" and holds at most 5,100 bytes
        // after its "LYRICSBEGIN".
        if (before(9) && std::memcmp(tail.data(), "LYRICSEND", 9) == 0) {
            const int64_t span = std::min<int64_t>(end, 5100 + 11 + 9);
            std::vector<unsigned char> lyrics(size_t(span), 0);
            if (read(end - span, lyrics) == lyrics.size()) {
                const std::string_view text(reinterpret_cast<const char*>(lyrics.data()), lyrics.size());
                const size_t begin = text.rfind("LYRICSBEGIN");
                if (begin != std::string_view::npos) {
                    end -= span - int64_t(begin);
                    continue;
                }
            }
        }
        break;
    }
    return end;
}

}  // namespace quelvane
