/*
 * Replays the bytes already read to detect a stream's format, then continues with the rest of that
 * stream, as one read-only FILE built with fopencookie. Replay keeps the head, the count already
 * handed out, and the remaining stream. Closing the FILE deletes the Replay and `rest` with it.
 */
#include "decoding/stream_replay.h"

#include <algorithm>
#include <cstring>

namespace quelvane {

namespace {

struct Replay {
    std::vector<unsigned char> head;
    size_t given = 0;
    UniqueFile rest;
};

ssize_t ReadReplay(void* cookie, char* out, size_t size)
{
    auto* replay = static_cast<Replay*>(cookie);
    // A read never mixes head bytes with bytes from `rest`: near the head's end it returns a short
    // count, and the next call reads from `rest`.
    if (replay->given < replay->head.size()) {
        const size_t count = std::min(size, replay->head.size() - replay->given);
        std::memcpy(out, replay->head.data() + replay->given, count);
        replay->given += count;
        return static_cast<ssize_t>(count);
    }
    const size_t count = std::fread(out, 1, size, replay->rest.get());
    // A zero count at the end of `rest` is passed on as end of file; only a stream error becomes
    // -1.
    if (count == 0 && std::ferror(replay->rest.get())) return -1;
    return static_cast<ssize_t>(count);
}

int CloseReplay(void* cookie)
{
    delete static_cast<Replay*>(cookie);
    return 0;
}

}  // namespace

UniqueFile ReplayStream(std::vector<unsigned char> head, UniqueFile rest)
{
    auto* replay = new Replay{std::move(head), 0, std::move(rest)};
    cookie_io_functions_t functions{};
    functions.read = ReadReplay;
    functions.close = CloseReplay;
    std::FILE* file = ::fopencookie(replay, "rb", functions);
    // When fopencookie fails, the close callback never runs, so the Replay is deleted here.
    if (file == nullptr) {
        delete replay;
        return nullptr;
    }
    return UniqueFile(file);
}

}  // namespace quelvane
