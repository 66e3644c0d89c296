#include "platform/temporary_files.h"

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <limits.h>

namespace quelvane {

namespace {

// A place goes free → taken (its path being written) → live; a live place
// is either forgotten (→ free) by the thread that saved, or claimed by the
// signal handler (→ removing), never both: whoever changes `live` first owns
// the path, so the handler never reads a path being rewritten.
enum PlaceState : int { free_, taken, live, removing };

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free atomics");

struct Place {
    std::atomic<int> state{free_};
    char path[PATH_MAX];
};

// As many as the tool runs jobs at most, each saving one picture at a time.
// The paths live in zero-filled static memory, which costs pages only once
// used.
constexpr int placeCount = 1024;
Place places[placeCount];

}  // namespace

int RememberTemporary(const char* path) noexcept
{
    const size_t length = std::strlen(path);
    if (length >= PATH_MAX) return -1;
    for (int i = 0; i < placeCount; ++i) {
        int expected = free_;
        if (!places[i].state.compare_exchange_strong(expected, taken)) continue;
        std::memcpy(places[i].path, path, length + 1);
        places[i].state.store(live);
        return i;
    }
    return -1;
}

void ForgetTemporary(int ticket) noexcept
{
    if (ticket < 0 || ticket >= placeCount) return;
    int expected = live;
    // A place the handler has claimed stays claimed: the process is ending.
    places[ticket].state.compare_exchange_strong(expected, free_);
}

void RemoveTemporariesInProgress() noexcept
{
    for (Place& place : places) {
        int expected = live;
        if (place.state.compare_exchange_strong(expected, removing)) ::unlink(place.path);
    }
}

}  // namespace quelvane
