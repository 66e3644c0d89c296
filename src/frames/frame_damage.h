// What decoding skipped inside a file's stream of frames, and where: a plain
// record that the frame source fills and the tool reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quelvane {

// What decoding had to skip inside the stream of frames. Bytes before the
// first frame (leading junk) and tags (ID3v1, ID3v2, APE, Lyrics3) are not
// damage; everything else that is not a whole frame is.
enum class DamageKind {
    lostSync,       // bytes that are no frame where the next frame was due
    badCrc,         // a frame whose checksum does not match
    badFrame,       // a frame libmad could not decode for another reason
    trailingBytes,  // bytes after the last frame, such as a frame cut short
};

struct DamageEvent {
    DamageKind kind = DamageKind::lostSync;
    int64_t byteOffset = 0;   // where in the file it starts
    int32_t frame = 0;        // how many frames had been decoded before it
    int64_t bytes = 0;        // how many bytes it spans
    const char* reason = "";  // libmad's words for a bad frame, "" otherwise
};

struct FrameDamage {
    static constexpr size_t eventsKept = 8;

    int64_t lostSyncBytes = 0;
    int32_t lostSyncs = 0;  // stretches of such bytes
    int32_t badCrcs = 0;
    int32_t badFrames = 0;
    int64_t trailingBytes = 0;
    std::vector<DamageEvent> first;  // the first eventsKept events, in file order

    bool any() const { return lostSyncs != 0 || badCrcs != 0 || badFrames != 0 || trailingBytes != 0; }
};

// A stretch of the file held by a tag: [start, end).
struct TagSpan {
    int64_t start = 0;
    int64_t end = 0;
};

}  // namespace quelvane
