/*
 * Runs the scan command and supplies two pieces the report command reuses: opening the library for
 * writing and the one-line count summary. RunScanCommand collects the inputs, opens the database
 * and gathers the roots from the arguments and from --files-from. It then hands everything to
 * ScanIntoLibrary, with progress drawn on stderr and the summary sent through BatchOutput.
 */
#include "scan_command.h"

#include <cstdio>

#include "batch_output.h"
#include "database/library_database.h"
#include "library_scan.h"
#include "progress.h"
#include "report_output.h"

namespace quelvane::cli {

std::unique_ptr<LibraryDatabase> OpenLibraryForScan(const std::string& database)
{
    LibraryOutcome outcome;
    // The callback prints its note when another scan holds the database; the open then waits.
    auto library = OpenLibrary(database, LibraryAccess::write, outcome, [&] {
        std::fprintf(stderr, "quelvane: another scan is running on %s; waiting for it to end\n", database.c_str());
    });
    if (!library) {
        std::fprintf(stderr, "quelvane: %s: %s\n", outcome.message.c_str(),
                     std::string(LibraryFailureWords(outcome.failure)).c_str());
    }
    return library;
}

std::string ScanSummaryLine(const ScanCounts& counts)
{
    return "scanned: " + Counted(counts.analysed, "file", "files") + " analysed, " + Grouped(counts.unchanged) +
           " unchanged, " + Grouped(counts.gone) + " marked gone, " + Grouped(counts.failed) + " failed\n";
}

int RunScanCommand(const ScanOptions& options)
{
    const auto collected = CollectInputs(options.input);
    if (!collected) return 2;
    const auto library = OpenLibraryForScan(options.database);
    if (!library) return 1;

    std::vector<std::string> roots = options.input.paths;
    if (options.input.filesFrom) {
        std::string error;
        if (const auto listed = ReadPathList(*options.input.filesFrom, options.input.nulSeparated, error)) {
            // Paths from the listed file join the roots as well.
            roots.insert(roots.end(), listed->begin(), listed->end());
        }
    }
    // The standard-input name is removed from the roots.
    std::erase(roots, std::string(standardInputName));

    ProgressLine progress(WantsProgress(stderr, options.quiet), FileSizes(*collected));
    BatchOutput output(progress);
    const ScanSummary summary = ScanIntoLibrary(*library, *collected, roots, options.jobs, output, progress);
    progress.clear();
    output.result(ScanSummaryLine(summary.counts));
    // A database failure gives 1 whatever happened to single files; otherwise the status comes
    // from BatchOutput.
    return summary.databaseFailed ? 1 : output.exitStatus();
}

}  // namespace quelvane::cli
