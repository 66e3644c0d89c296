// `quelvane scan PATH... --db FILE`: analyses what is new or changed in a
// library and keeps the results, with a thumbnail of each file's
// spectrogram, in a SQLite database; files that have disappeared are marked
// gone.
#pragma once

#include <memory>
#include <string>

#include "database/library_database.h"
#include "input_files.h"

namespace quelvane::cli {

struct ScanOptions {
    InputOptions input;
    std::string database;  // --db
    unsigned jobs = 1;
    bool quiet = false;
};

// Opens the database for a scan, waiting with a note on stderr while another
// scan runs on it; nullptr, with the reason said on stderr, when it cannot.
std::unique_ptr<LibraryDatabase> OpenLibraryForScan(const std::string& database);

// "scanned: 3 files analysed, 997 unchanged, 1 marked gone, 0 failed".
std::string ScanSummaryLine(const ScanCounts& counts);

// Returns the exit status: 0, 1 when any file failed or the database could
// not be written, 2 for wrong usage.
int RunScanCommand(const ScanOptions& options);

}  // namespace quelvane::cli
