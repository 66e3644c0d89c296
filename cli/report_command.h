// `quelvane report --db FILE -o DIR` and `quelvane report PATH... -o DIR`:
// a static page of the whole library, DIR/index.html, with the thumbnails
// and full spectrograms beside it; with paths, the library is first scanned
// into DIR/library.sqlite.
#pragma once

#include <optional>
#include <string>

#include "input_files.h"

namespace quelvane::cli {

struct ReportOptions {
    InputOptions input;                   // the paths to scan first (without --db)
    std::optional<std::string> database;  // --db
    std::string out;                      // -o DIR
    bool noPictures = false;              // thumbnails only
    unsigned jobs = 1;
    bool quiet = false;
};

// The database a report made from paths scans into, inside its folder.
inline constexpr const char* reportDatabaseName = "library.sqlite";

// Returns the exit status: 0, 1 when anything failed, 2 for wrong usage.
int RunReportCommand(const ReportOptions& options);

}  // namespace quelvane::cli
