// A scan of a library into its database, as the scan and report commands
// run it: which files need analysing, the analysis jobs, the one writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/library_database.h"
#include "input_files.h"

namespace quelvane::cli {

// Files stored per transaction: an end in the middle of a scan (Ctrl-C,
// kill -9, a full disk) loses at most these and the files being analysed.
inline constexpr int filesPerTransaction = 8;

// The version of what a scan stores for a file: the analysis's record and
// its thumbnail. A file stored under another version is analysed again.
int LibraryAnalysisVersion();

// The path under which a file is stored: absolute and without "." or ".."
// steps, in the system's bytes.
std::string LibraryPath(const std::filesystem::path& path);

// Stores one scanned file: its entry when it was analysed, else (a file
// that is there but cannot be read now is not gone) only that it was seen,
// keeping what was stored for it so it is tried again next time. `stored`
// tells whether an analysis went in.
LibraryFailure StoreScannedFile(LibraryDatabase& library, const LibraryEntry& entry, bool analysed, int64_t scan,
                                bool& stored);

// The paths below which a stored file that this scan did not see is gone:
// the named paths that no longer exist, and the named folders that can be
// read (a folder that exists but cannot be read proves nothing).
std::vector<std::string> GoneRoots(const std::vector<std::string>& roots);

struct ScanSummary {
    ScanCounts counts;
    bool databaseFailed = false;  // the scan stopped: the database could not be written
};

// Scans `files` (collected from `roots`, the paths the user named) into
// `library`; notes and errors go through the caller's output. Files whose
// path, size, modification time and analysis version match what is stored
// are not analysed again.
class BatchOutput;
class ProgressLine;
ScanSummary ScanIntoLibrary(LibraryDatabase& library, const std::vector<InputFile>& files,
                            const std::vector<std::string>& roots, unsigned jobs, BatchOutput& output,
                            ProgressLine& progress);

}  // namespace quelvane::cli
