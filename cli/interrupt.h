// Ctrl-C, kill and a closed terminal in the middle of a batch: the pictures
// being saved are removed, then the tool ends as the signal asks.
#pragma once

namespace quelvane::cli {

// Installs handlers for SIGINT, SIGTERM and SIGHUP that remove the temporary
// files of saves in progress, then let the signal end the process as it
// would have (a shell reports 130, 143 or 129).
void RemoveSavesInProgressWhenInterrupted();

}  // namespace quelvane::cli
