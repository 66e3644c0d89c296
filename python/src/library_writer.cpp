/*
 * Writes scan results to the library database. AnalyseForLibrary analyses and draws one file
 * without touching the database. LibraryWriter must be driven in order: start, then store for each
 * index start handed out, then finish. start leaves out files whose stored row matches their size,
 * modification time and the analysis version. store groups rows into transactions of
 * filesPerTransaction. Any database failure rolls back the open transaction and throws
 * runtime_error with the library's reason.
 */
#include "library_writer.h"

#include <sys/stat.h>

#include <new>
#include <stdexcept>
#include <utility>

#include "drawn_analysis.h"
#include "library_scan.h"
#include "report_output.h"

namespace quelvane::python {

namespace fs = std::filesystem;

LibraryAnalysis AnalyseForLibrary(const fs::path& path, const fs::path& name, const std::string& problem)
{
    cli::InputFile input;
    input.path = path;
    input.problem = problem;
    std::error_code error;
    const auto size = fs::file_size(path, error);
    // A size that cannot be read counts as 0 rather than failing the file.
    input.size = error ? 0 : size;

    ReadablePictureInput drawing;
    drawing.name = name.filename().native();
    drawing.plotWidth = cli::thumbnailPlotWidth;
    drawing.plotHeight = cli::thumbnailPlotHeight;
    cli::DrawnAnalysis drawn;
    try {
        drawn = cli::AnalyseAndDraw(input, std::move(drawing));
    } catch (const std::exception& error) {
        // Out of memory, most likely: the file fails, the scan goes on.
        drawn = {};
        // Any exception becomes the file's error text; bad_alloc gets fixed wording because its
        // what() text is left to the implementation.
        drawn.file.error = dynamic_cast<const std::bad_alloc*>(&error) ? "out of memory" : error.what();
    }
    LibraryAnalysis analysis;
    cli::FileAnalysis& file = drawn.file;
    analysis.analysed = file.analysed;
    analysis.failed = !file.error.empty();
    // The analysis is serialised twice: with the name as given for the caller's line, and with the
    // library's form of the path for the stored row.
    file.name = name.native();
    analysis.jsonLine = cli::JsonLine(file);
    file.name = cli::LibraryPath(name);
    analysis.storedLine = cli::JsonLine(file);
    if (drawn.image) analysis.thumbnailPng = cli::EncodePng(*drawn.image, true);
    return analysis;
}

LibraryWriter::LibraryWriter(const std::string& database)
{
    cli::LibraryOutcome outcome;
    library_ = cli::OpenLibrary(database, cli::LibraryAccess::write, outcome, [] {});
    if (!library_) {
        throw std::runtime_error("cannot open the library database " + database + ": " +
                                 std::string(cli::LibraryFailureWords(outcome.failure)) + " (" + outcome.message + ")");
    }
    // The version takes part in matches(), so rows written by another analysis version are
    // analysed again instead of counted as unchanged.
    version_ = cli::LibraryAnalysisVersion();
}

void LibraryWriter::fail(const std::string& what)
{
    const cli::LibraryOutcome& outcome = library_->lastOutcome();
    throw std::runtime_error("library database: " + what + ": " +
                             std::string(cli::LibraryFailureWords(outcome.failure)) + " (" + outcome.message + ")");
}

void LibraryWriter::check(cli::LibraryFailure failure, const std::string& what)
{
    if (failure == cli::LibraryFailure::none) return;
    // The rollback comes first so that the batch in progress is dropped; fail then throws.
    library_->rollback();
    fail(what);
}

std::vector<size_t> LibraryWriter::start(const std::vector<cli::InputFile>& files)
{
    const auto scan = library_->beginScan();
    if (!scan) fail("cannot start the scan");
    scan_ = *scan;
    // Indexed like `files`. An empty stamp means there is nothing to store, so store() returns
    // early for problem files and for files that stat cannot read.
    stamps_.assign(files.size(), std::nullopt);
    problem_.assign(files.size(), false);
    std::vector<size_t> work;
    check(library_->begin(), "cannot write");
    for (size_t i = 0; i < files.size(); ++i) {
        const cli::InputFile& input = files[i];
        // A file that cannot be analysed at all is still handed out, so that
        // its row says why; only an unchanged file is left out.
        if (!input.problem.empty()) {
            problem_[i] = true;
            work.push_back(i);
            continue;
        }
        struct stat status {};
        if (::stat(input.path.c_str(), &status) != 0) {
            work.push_back(i);
            continue;
        }
        cli::FileStamp stamp{cli::LibraryPath(input.path), static_cast<int64_t>(status.st_size),
                             static_cast<int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
        const auto known = library_->lookup(stamp.path);
        if (known && known->matches(stamp, version_)) {
            check(library_->markSeen(known->id, scan_), "cannot write");
            ++counts_.unchanged;
        } else {
            stamps_[i] = std::move(stamp);
            work.push_back(i);
        }
    }
    // The markSeen writes for all unchanged files are committed in one transaction before any
    // analysis begins.
    check(library_->commit(), "cannot write");
    return work;
}

void LibraryWriter::store(size_t index, const LibraryAnalysis& analysis)
{
    // Counted even when nothing is stored, except for files already flagged with a problem by
    // start.
    if (analysis.failed && index < problem_.size() && !problem_[index]) ++counts_.failed;
    if (index >= stamps_.size() || !stamps_[index]) return;
    const cli::FileStamp& stamp = *stamps_[index];
    // A transaction is opened lazily by the first store of each batch.
    if (inTransaction_ == 0) check(library_->begin(), "cannot write");
    bool stored = false;
    const cli::LibraryEntry entry{stamp, version_, analysis.storedLine, analysis.thumbnailPng};
    check(cli::StoreScannedFile(*library_, entry, analysis.analysed, scan_, stored),
          "the scan stopped; the files stored before are kept");
    if (stored) ++analysedInTransaction_;
    // The batch is committed after filesPerTransaction stores; finish commits whatever remains.
    if (++inTransaction_ >= cli::filesPerTransaction) commit();
}

void LibraryWriter::commit()
{
    if (inTransaction_ == 0) return;
    // Reset before the commit, so that after a failed commit (which throws) a later commit() does
    // nothing.
    inTransaction_ = 0;
    check(library_->commit(), "cannot write");
    // Counted once committed: what a scan that stops loses is not counted.
    counts_.analysed += std::exchange(analysedInTransaction_, 0);
}

cli::ScanCounts LibraryWriter::finish(const std::vector<std::string>& roots)
{
    commit();
    // Gone: what was stored below the paths named and was not seen now. A
    // named folder that exists but could not be read proves nothing.
    const std::vector<std::string> gone = cli::GoneRoots(roots);
    check(library_->begin(), "cannot write");
    const auto marked = library_->markGone(gone, scan_);
    // markGone yields no value on failure; the transaction is then rolled back and fail throws.
    if (!marked) {
        library_->rollback();
        fail("cannot mark the files that are gone");
    }
    counts_.gone = *marked;
    // The scan's counts are written in the same transaction as the gone marks, so both are
    // committed together or not at all.
    check(library_->finishScan(scan_, counts_), "cannot write");
    check(library_->commit(), "cannot write");
    return counts_;
}

}  // namespace quelvane::python
