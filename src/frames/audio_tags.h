// The metadata blocks that MPEG audio files carry around their frames: ID3v2
// (at the start, or appended with a footer), APE tags, Lyrics3 and ID3v1 (at
// the end). Decoding steps over them by the sizes they declare; none of
// their bytes is audio, and none of them is damage.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace quelvane {

// Bytes that a tag header needs to be recognised at its start.
inline constexpr size_t tagHeaderBytes = 32;

// The length of the tag that starts at bytes[0]: an ID3v2 tag with its
// header (and footer), an APE tag that has a header, or an ID3v1 tag.
// nullopt when no tag starts there or the bytes are too few to tell.
std::optional<int64_t> TagLengthAt(std::span<const unsigned char> bytes);

// Reads up to out.size() bytes of the file at an offset; returns how many.
using ReadBytesAt = std::function<size_t(int64_t offset, std::span<unsigned char> out)>;

// Where the tags at the end of a file of `fileSize` bytes begin: ID3v1,
// Lyrics3 (v1 and v2), APE tags (with or without header) and appended ID3v2
// tags, in any order and repeated. fileSize when the file ends without one.
int64_t TagsAtEndStart(int64_t fileSize, const ReadBytesAt& read);

}  // namespace quelvane
