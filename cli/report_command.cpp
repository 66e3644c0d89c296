/*
 * Builds a static report folder from a library database. Without --db it first scans the input
 * paths into the folder's own database. It then reads every present row, copies each stored
 * thumbnail into the thumbnails folder, and queues a full picture for each file whose size and
 * modification time still match its stamp. The queued pictures are drawn from the files in
 * parallel; a picture that fails to draw is dropped, so its row falls back to the thumbnail. The
 * rows and their relative links become a JSON object that ReportPage turns into index.html, which
 * is written even when an earlier step failed.
 */
#include "report_command.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>

#include "batch_output.h"
#include "database/library_database.h"
#include "drawn_analysis.h"
#include "job_pool.h"
#include "library_scan.h"
#include "picture/picture_file.h"
#include "progress.h"
#include "report/report_files.h"
#include "report/report_page.h"
#include "scan_command.h"
#include "standard_output.h"

namespace quelvane::cli {

namespace {

using json = nlohmann::json;

// Each name serves both as the subfolder on disk and as the prefix of the links in the page, so
// renaming one keeps the two in step.
constexpr const char* thumbnailFolder = "thumbnails";
constexpr const char* pictureFolder = "pictures";

// The fixed format needs far fewer than 64 bytes, so strftime never runs out of room.
std::string Today()
{
    const std::time_t now = std::time(nullptr);
    char text[64] = {};
    std::strftime(text, sizeof text, "Made %Y-%m-%d %H:%M", std::localtime(&now));
    return text;
}

// Whether the file is still what was analysed.
bool Unchanged(const FileStamp& stamp)
{
    // A file that cannot be stat'ed counts as changed, so no picture is drawn from it. The
    // modification time is compared in nanoseconds: 5 seconds and 20 ns give 5000000020.
    struct stat status {};
    if (::stat(stamp.path.c_str(), &status) != 0) return false;
    return static_cast<int64_t>(status.st_size) == stamp.size &&
           static_cast<int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec == stamp.mtimeNs;
}

// The name of a file's pictures in the report: a hash of what they are
// drawn from (the path, size, modification time and analysis version), so
// that a picture already in the folder is reused only for the same file as
// it was, whichever database the report is made from.
std::string PictureKey(const LibraryRow& row)
{
    // Each byte is XORed into the hash, then multiplied by the FNV prime, wrapping modulo 2^64.
    uint64_t hash = 0xcbf29ce484222325u;  // FNV-1a, 64 bits
    const auto add = [&](std::string_view bytes) {
        for (const unsigned char c : bytes) hash = (hash ^ c) * 0x100000001b3u;
    };
    add(row.stamp.path);
    // The "/" separators keep the numbers apart: size 12 with mtime 3 gives "12/3/…", while size 1
    // with mtime 23 gives "1/23/…".
    add(std::to_string(row.stamp.size) + "/" + std::to_string(row.stamp.mtimeNs) + "/" +
        std::to_string(row.analysisVersion));
    // Sixteen hex digits plus the terminator. The zero padding gives every key the same length, so
    // a hash of 0xff becomes "00000000000000ff".
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// A picture still to be drawn. `row` indexes rows, thumbnails and pictures alike, so a failed draw
// can clear the matching link.
struct PictureJob {
    size_t row = 0;
    FileStamp stamp;
    std::string name;  // inside the report folder
};

}  // namespace

int RunReportCommand(const ReportOptions& options)
{
    std::string error;
    // The output folder is opened before anything is scanned, so a bad -o fails at once.
    auto folder = ReportFolder::open(options.out, error);
    if (!folder) {
        std::fprintf(stderr, "quelvane: %s\n", error.c_str());
        return 1;
    }
    bool failed = false;
    const std::string databasePath = options.database ? *options.database : options.out + "/" + reportDatabaseName;

    if (!options.database) {
        // The database inside DIR is the report's own: a link there would
        // have SQLite write wherever it points.
        struct stat status {};
        // lstat examines the link itself rather than its target. A missing file passes, because
        // the scan creates it.
        if (::lstat(databasePath.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
            std::fprintf(stderr, "quelvane: %s is not a regular file: the report writes nothing there\n",
                         databasePath.c_str());
            return 1;
        }
        const auto collected = CollectInputs(options.input);
        // A failure to collect the inputs is a usage error and exits with 2.
        if (!collected) return 2;
        const auto library = OpenLibraryForScan(databasePath);
        if (!library) return 1;
        std::vector<std::string> roots = options.input.paths;
        std::erase(roots, std::string(standardInputName));
        ProgressLine progress(WantsProgress(stderr, options.quiet), FileSizes(*collected));
        BatchOutput output(progress);
        const ScanSummary summary = ScanIntoLibrary(*library, *collected, roots, options.jobs, output, progress);
        progress.clear();
        std::fputs(ScanSummaryLine(summary.counts).c_str(), stderr);
        // A database failure stops the report. A failure on a single file only sets the final exit
        // status.
        if (summary.databaseFailed) return 1;
        failed = output.exitStatus() != 0;
    }

    LibraryOutcome outcome;
    // The database is reopened read-only, whether it came from --db or from the scan just made.
    const auto library = OpenLibrary(databasePath, LibraryAccess::read, outcome);
    if (!library) {
        std::fprintf(stderr, "quelvane: %s: %s\n", outcome.message.c_str(),
                     std::string(LibraryFailureWords(outcome.failure)).c_str());
        return 1;
    }
    // The thumbnails folder is always made; the pictures folder only when full pictures are
    // wanted.
    if (!folder->makeFolder(thumbnailFolder, error) || (!options.noPictures && !folder->makeFolder(pictureFolder, error))) {
        std::fprintf(stderr, "quelvane: %s\n", error.c_str());
        return 1;
    }

    // Thumbnails from the database; the full pictures of the files that are
    // still as they were analysed are drawn afterwards, from the files.
    std::vector<LibraryRow> rows;
    std::vector<PictureJob> pictureJobs;
    std::vector<std::optional<std::string>> thumbnails;
    std::vector<std::optional<std::string>> pictures;
    // The four vectors grow in lockstep, so index i refers to the same row in each. `rows.size()`
    // before the push is the index the current row is about to get.
    const LibraryFailure read = library->forEachPresent([&](const LibraryRow& row) {
        const std::string id = PictureKey(row);
        std::optional<std::string> thumbnail;
        if (row.hasThumbnail) {
            const std::string name = std::string(thumbnailFolder) + "/" + id + ".png";
            std::string problem;
            // An existing file with the same key is reused rather than rewritten, since the key
            // changes whenever the stamp or the analysis version does. Only the first write error
            // is printed; `failed` then stays true.
            if (folder->holdsFile(name) ||
                folder->write(name, library->thumbnail(row.id), problem)) {
                thumbnail = RelativeLink(thumbnailFolder, id + ".png");
            } else if (!failed) {
                std::fprintf(stderr, "quelvane: %s\n", problem.c_str());
                failed = true;
            }
        }
        std::optional<std::string> picture;
        // The link is set now and cleared later if the drawing fails.
        if (!options.noPictures && row.hasThumbnail && Unchanged(row.stamp)) {
            const std::string name = std::string(pictureFolder) + "/" + id + ".png";
            picture = RelativeLink(pictureFolder, id + ".png");
            if (!folder->holdsFile(name)) pictureJobs.push_back({rows.size(), row.stamp, name});
        }
        thumbnails.push_back(thumbnail);
        pictures.push_back(picture);
        rows.push_back(row);
    });
    // A failed read stops the command before anything is written to index.html.
    if (read != LibraryFailure::none) {
        std::fprintf(stderr, "quelvane: %s: %s (%s)\n", databasePath.c_str(),
                     std::string(LibraryFailureWords(read)).c_str(), library->lastOutcome().message.c_str());
        return 1;
    }

    if (!pictureJobs.empty()) {
        std::vector<uintmax_t> sizes;
        // The file sizes feed the progress line, one size per job.
        for (const PictureJob& job : pictureJobs) sizes.push_back(static_cast<uintmax_t>(job.stamp.size));
        ProgressLine progress(WantsProgress(stderr, options.quiet), sizes);
        BatchOutput output(progress);
        // The first lambda draws and saves one picture; the second receives that job's result and,
        // on failure, falls back to the thumbnail.
        RunInOrder<bool>(
            pictureJobs.size(), options.jobs,
            [&](size_t i) {
                const PictureJob& job = pictureJobs[i];
                progress.started(i, job.stamp.path);
                InputFile input;
                input.path = job.stamp.path;
                input.size = static_cast<uintmax_t>(job.stamp.size);
                ReadablePictureInput drawing;
                drawing.name = input.path.filename().native();
                const DrawnAnalysis drawn = AnalyseAndDraw(input, std::move(drawing), ExactCutoffs::skipped);
                int saveError = 0;
                // With no image, `saved` is false and nothing is written.
                const bool saved =
                    drawn.image && WritePictureFileNamed(ReadableRaster(*drawn.image), folder->path() + "/" + job.name,
                                                         ImageFormat::png, saveError);
                progress.finished(i);
                return saved;
            },
            [&](size_t i, bool& saved) {
                if (saved) return;
                // With the picture link cleared, ReportRow gets no picture for this row, so the
                // row shows its thumbnail.
                pictures[pictureJobs[i].row].reset();
                output.note(pictureJobs[i].stamp.path, "no full picture drawn; the row shows its thumbnail");
            },
            [&] { progress.draw(); });
        progress.clear();
    }

    json data;
    data["generated"] = Today();
    data["database"] = databasePath;
    json list = json::array();
    for (size_t i = 0; i < rows.size(); ++i) list.push_back(ReportRow(rows[i], thumbnails[i], pictures[i]));
    data["rows"] = std::move(list);
    // A fresh nonce is made for each page written.
    if (!folder->write("index.html", ReportPage(data, MakeNonce()), error)) {
        std::fprintf(stderr, "quelvane: %s\n", error.c_str());
        return 1;
    }
    WriteToStandardOutput(options.out + "/index.html: " + Counted(static_cast<int64_t>(rows.size()), "file", "files") + "\n");
    // Returns 1 when the scan reported a failure or a thumbnail could not be written, even though
    // the page was still written.
    return failed ? 1 : 0;
}

}  // namespace quelvane::cli
