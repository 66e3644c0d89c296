// The temporary files of saves in progress, kept where a signal handler can
// find them: a process ended by Ctrl-C or kill removes them on its way out
// instead of leaving hidden files beside the user's music.
#pragma once

namespace quelvane {

// Notes `path` as a temporary file in progress. Returns the ticket that
// forgets it again, or -1 when every place is taken (the file is then not
// removed on a signal; nothing else changes).
int RememberTemporary(const char* path) noexcept;

// Forgets the temporary of `ticket` (renamed into place, or removed).
void ForgetTemporary(int ticket) noexcept;

// Removes every temporary file in progress. Async-signal-safe: made to be
// called from a signal handler, on any thread, while other threads go on.
void RemoveTemporariesInProgress() noexcept;

}  // namespace quelvane
