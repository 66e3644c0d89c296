/*
 * Scans input files into a LibraryDatabase under one scan id, in three phases. First, in a single
 * transaction, each file is stamped by path, size and modification time. Files whose stored record
 * matches that stamp and LibraryAnalysisVersion are only marked seen; the rest are queued as work.
 * Next, worker threads analyse and draw a thumbnail for each queued file and push results to a
 * ResultQueue. Meanwhile the calling thread, the only database writer, stores them in batched
 * transactions. Finally, records under the named roots that were not seen in this scan are marked
 * gone, and the scan's counts are written.
 */
#include "library_scan.h"

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

#include "batch_output.h"
#include "drawn_analysis.h"
#include "progress.h"
#include "report_output.h"

namespace quelvane::cli {

namespace fs = std::filesystem;

namespace {

// Raised whenever what is stored for a file changes without the record's or
// the engine's schema version changing (the thumbnail's look, for one).
constexpr int thumbnailVersion = 1;

// One finished job. It holds the index into the scan's files, the stamp taken before analysis, and
// the encoded thumbnail, which is empty when nothing was drawn.
struct Analysed {
    size_t index = 0;
    FileStamp stamp;
    FileAnalysis file;
    std::string thumbnailPng;
};

// The results of the analysis jobs, handed to the writer in the order they
// finish: a slow file holds back no other's write.
class ResultQueue {
public:
    void push(Analysed result)
    {
        {
            std::lock_guard lock(mutex_);
            results_.push_back(std::move(result));
        }
        ready_.notify_one();
    }
    // The next result, or nullopt after `wait` passes without one.
    std::optional<Analysed> pop(std::chrono::milliseconds wait)
    {
        std::unique_lock lock(mutex_);
        // The predicate guards against spurious wakeups. A false return means the queue stayed
        // empty for the whole wait.
        if (!ready_.wait_for(lock, wait, [&] { return !results_.empty(); })) return std::nullopt;
        Analysed result = std::move(results_.front());
        results_.pop_front();
        return result;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Analysed> results_;
};

// The modification time is kept in nanoseconds, so 1 s and 5 ns give 1,000,000,005. On a stat
// failure this returns nullopt and leaves errno as stat set it, which the caller reports.
std::optional<FileStamp> StampOf(const InputFile& input)
{
    struct stat status {};
    if (::stat(input.path.c_str(), &status) != 0) return std::nullopt;
    return FileStamp{LibraryPath(input.path), static_cast<int64_t>(status.st_size),
                     static_cast<int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
}

Analysed AnalyseForLibrary(size_t index, const InputFile& input, FileStamp stamp)
{
    ReadablePictureInput drawing;
    drawing.name = input.path.filename().native();
    drawing.plotWidth = thumbnailPlotWidth;
    drawing.plotHeight = thumbnailPlotHeight;
    // The thumbnail is drawn in the same pass as the analysis, at the fixed thumbnail plot size.
    DrawnAnalysis drawn = AnalyseAndDraw(input, std::move(drawing));
    Analysed result{index, std::move(stamp), std::move(drawn.file), {}};
    if (drawn.image) result.thumbnailPng = EncodePng(*drawn.image, true);
    return result;
}

void SayDatabaseFailure(BatchOutput& output, LibraryDatabase& library, const std::string& what)
{
    const LibraryOutcome& outcome = library.lastOutcome();
    output.error("database", what + ": " + std::string(LibraryFailureWords(outcome.failure)) + " (" +
                                 outcome.message + ")");
}

}  // namespace

int LibraryAnalysisVersion()
{
    // Packs three versions into one number, with two decimal digits each for the output and
    // thumbnail versions. Schema 3, output 2 and thumbnail 1 give 30,201. This is the version
    // stored records are compared against in matches.
    return 10'000 * AnalysisResult::currentSchemaVersion + 100 * outputSchemaVersion + thumbnailVersion;
}

std::string LibraryPath(const fs::path& path)
{
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    // If no absolute path can be formed, the path as given is used.
    if (error) absolute = path;
    std::string text = absolute.lexically_normal().native();
    // A trailing slash is dropped so that "/music/" and "/music" store alike, while "/" alone is
    // kept.
    if (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

LibraryFailure StoreScannedFile(LibraryDatabase& library, const LibraryEntry& entry, bool analysed, int64_t scan,
                                bool& stored)
{
    stored = false;
    // A file that was not analysed keeps its old record, which is only marked seen if it is known.
    // An unknown file is not stored at all, and stored stays false.
    if (!analysed) {
        const auto known = library.lookup(entry.stamp.path);
        return known ? library.markSeen(known->id, scan) : LibraryFailure::none;
    }
    const LibraryFailure written = library.store(entry, scan);
    stored = written == LibraryFailure::none;
    return written;
}

// Returns only roots that do not exist or are readable folders. A missing root lets everything
// stored under it be marked gone. A root that is an unreadable folder, an existing file or fails
// its status check is left out, so its records stay.
std::vector<std::string> GoneRoots(const std::vector<std::string>& roots)
{
    std::vector<std::string> gone;
    for (const std::string& root : roots) {
        std::error_code error;
        const fs::file_status status = fs::status(root, error);
        bool readableFolder = false;
        if (!error && fs::is_directory(status)) {
            std::error_code unreadable;
            fs::directory_iterator probe(root, unreadable);
            readableFolder = !unreadable;
        }
        if (status.type() == fs::file_type::not_found || readableFolder) gone.push_back(LibraryPath(root));
    }
    return gone;
}

ScanSummary ScanIntoLibrary(LibraryDatabase& library, const std::vector<InputFile>& files,
                            const std::vector<std::string>& roots, unsigned jobs, BatchOutput& output,
                            ProgressLine& progress)
{
    ScanSummary summary;
    ScanCounts& counts = summary.counts;
    const int version = LibraryAnalysisVersion();
    // The optional scan id from beginScan is what every seen mark, store and the final gone pass
    // use.
    const auto scan = library.beginScan();
    if (!scan) {
        SayDatabaseFailure(output, library, "cannot start the scan");
        summary.databaseFailed = true;
        return summary;
    }

    // What is unchanged is only marked seen, all in one transaction; the
    // rest is analysed.
    std::vector<std::pair<size_t, FileStamp>> work;
    if (library.begin() != LibraryFailure::none) {
        SayDatabaseFailure(output, library, "cannot write");
        summary.databaseFailed = true;
        return summary;
    }
    for (size_t i = 0; i < files.size(); ++i) {
        const InputFile& input = files[i];
        // Standard input is counted as failed, whereas a collection problem is reported but not
        // counted.
        if (input.standardInput) {
            output.error(input.path.native(), "standard input cannot be kept in a library; name the file");
            ++counts.failed;
            continue;
        }
        if (!input.problem.empty()) {
            output.error(input.path.native(), input.problem);
            continue;
        }
        auto stamp = StampOf(input);
        if (!stamp) {
            // This errno is the one stat left inside StampOf.
            output.error(input.path.native(), SystemReason(errno));
            ++counts.failed;
            continue;
        }
        const auto known = library.lookup(stamp->path);
        if (known && known->matches(*stamp, version)) {
            if (library.markSeen(known->id, *scan) != LibraryFailure::none) {
                // Rolling back undoes every seen mark made so far in this first transaction.
                library.rollback();
                SayDatabaseFailure(output, library, "cannot write");
                summary.databaseFailed = true;
                return summary;
            }
            ++counts.unchanged;
            progress.finished(i);
        } else {
            work.emplace_back(i, std::move(*stamp));
        }
    }
    if (library.commit() != LibraryFailure::none) {
        library.rollback();
        SayDatabaseFailure(output, library, "cannot write");
        summary.databaseFailed = true;
        return summary;
    }

    // The analysis jobs feed this thread, the database's one writer.
    ResultQueue queue;
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
    std::vector<std::jthread> workers;
    // At most one thread per work item. With no work, no thread starts and the writer loop below
    // does not run.
    const size_t workerCount = std::min<size_t>(std::max(jobs, 1u), work.size());
    for (size_t w = 0; w < workerCount; ++w) {
        workers.emplace_back([&] {
            // Workers claim indices from the shared counter, and stop lets the writer end the
            // claiming after a database failure.
            for (size_t k = next++; k < work.size() && !stop; k = next++) {
                const auto& [index, stamp] = work[k];
                progress.started(index, files[index].path.native());
                try {
                    queue.push(AnalyseForLibrary(index, files[index], stamp));
                } catch (const std::exception& error) {
                    // Out of memory, most likely: the file fails, the scan goes on.
                    Analysed failed{index, stamp, {}, {}};
                    failed.file.name = files[index].path.native();
                    failed.file.error = dynamic_cast<const std::bad_alloc*>(&error) ? "out of memory" : error.what();
                    queue.push(std::move(failed));
                }
                progress.finished(index);
            }
        });
    }

    // inTransaction is the number of results written in the open transaction, and 0 means none is
    // open.
    int inTransaction = 0;
    int64_t analysedInTransaction = 0;  // counted once committed
    auto lastCommit = std::chrono::steady_clock::now();
    // Commits the open batch, if any. Analysed files join counts only after the commit succeeds; a
    // failed commit rolls back and drops them.
    const auto commitNow = [&] {
        if (inTransaction == 0) return true;
        inTransaction = 0;
        lastCommit = std::chrono::steady_clock::now();
        const int64_t analysed = std::exchange(analysedInTransaction, 0);
        if (library.commit() == LibraryFailure::none) {
            counts.analysed += analysed;
            return true;
        }
        library.rollback();
        return false;
    };
    // Runs until one result per work item has been handled, whatever each outcome.
    for (size_t stored = 0; stored < work.size() && !summary.databaseFailed;) {
        auto result = queue.pop(std::chrono::milliseconds(200));
        if (!result) {
            progress.draw();
            // A slow file does not keep the files before it uncommitted.
            if (std::chrono::steady_clock::now() - lastCommit > std::chrono::seconds(2) && !commitNow()) {
                summary.databaseFailed = true;
            }
            continue;
        }
        ++stored;
        const FileAnalysis& file = result->file;
        if (file.damage.any()) output.note(file.name, "damaged: " + DescribeDamage(file.damage));
        // A failed file is counted here yet still reaches the database below.
        if (!file.error.empty()) {
            output.error(file.name, file.error);
            ++counts.failed;
        }
        // A transaction opens lazily with the first result of each batch.
        if (inTransaction == 0 && library.begin() != LibraryFailure::none) {
            summary.databaseFailed = true;
            break;
        }
        std::string line;
        if (file.analysed) {
            // The stored JSON line carries the library path in place of the name as given.
            FileAnalysis named = result->file;
            named.name = result->stamp.path;
            line = JsonLine(named);
        }
        bool analysedNow = false;
        const LibraryEntry entry{result->stamp, version, std::move(line), std::move(result->thumbnailPng)};
        const LibraryFailure written = StoreScannedFile(library, entry, file.analysed, *scan, analysedNow);
        if (analysedNow) ++analysedInTransaction;
        // A write failure rolls back the whole open batch together with its pending analysed
        // count.
        if (written != LibraryFailure::none) {
            library.rollback();
            inTransaction = 0;
            analysedInTransaction = 0;
            summary.databaseFailed = true;
            break;
        }
        // A batch closes after filesPerTransaction results.
        if (++inTransaction >= filesPerTransaction && !commitNow()) summary.databaseFailed = true;
    }
    if (!summary.databaseFailed && !commitNow()) summary.databaseFailed = true;
    // stop keeps workers from claiming more work. On return the jthreads join before the queue
    // declared ahead of them is destroyed, so late pushes still find it.
    if (summary.databaseFailed) {
        stop = true;
        SayDatabaseFailure(output, library, "the scan stopped; the files stored before are kept");
        return summary;
    }
    // Joins the workers, each of which has already pushed its last result.
    workers.clear();

    // Gone: what was stored below the paths named and was not seen now. A
    // named folder that exists but could not be read proves nothing.
    const std::vector<std::string> gone = GoneRoots(roots);
    if (library.begin() != LibraryFailure::none) {
        SayDatabaseFailure(output, library, "cannot write");
        summary.databaseFailed = true;
        return summary;
    }
    // markGone returns how many records it marked, which becomes counts.gone.
    const auto marked = library.markGone(gone, *scan);
    if (!marked) {
        library.rollback();
        SayDatabaseFailure(output, library, "cannot mark the files that are gone");
        summary.databaseFailed = true;
        return summary;
    }
    counts.gone = *marked;
    // The counts are written in the same transaction as the gone marks, so both commit or neither
    // does.
    if (library.finishScan(*scan, counts) != LibraryFailure::none || library.commit() != LibraryFailure::none) {
        library.rollback();
        SayDatabaseFailure(output, library, "cannot write");
        summary.databaseFailed = true;
    }
    return summary;
}

}  // namespace quelvane::cli
