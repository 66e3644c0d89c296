// The library database: what a scan has analysed, kept in one SQLite file so
// that the next scan analyses only what is new or changed, and the report
// shows the whole library. The tool and other writers (a Python module) go
// through this API alone:
//
//   auto library = OpenLibrary("music.sqlite", LibraryAccess::write, outcome);
//   int64_t scan = library->beginScan();
//   if (auto known = library->lookup(path); known && known->matches(stamp, version)) library->markSeen(known->id, scan);
//   else library->store(entry, scan);          // every few files: library->commit(); library->begin();
//   library->markGone(roots, scan);
//   library->finishScan(scan, counts);
//
// Every call returns a LibraryFailure (none on success) or an empty optional.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/sqlite_handle.h"

namespace quelvane::cli {

// The one reason a database call failed.
enum class LibraryFailure {
    none,
    cannotOpen,     // the file cannot be opened or created
    notALibrary,    // a file that is not SQLite, or SQLite without our tables
    newerSchema,    // written by a newer quelvane: left as it is
    anotherWriter,  // another scan holds the writer's lock (only when not waiting)
    diskFull,       // the disk or the file system's quota is full
    readOnly,       // the file or its folder cannot be written
    storage,        // any other error from SQLite or the system
};

// "the disk is full", ... for a message line.
std::string_view LibraryFailureWords(LibraryFailure failure);

// The schema this build writes; OpenLibrary migrates older files up to it.
inline constexpr int librarySchemaVersion = 1;

// What decides whether a file must be analysed again.
struct FileStamp {
    std::string path;  // absolute, as the system's bytes (not always UTF-8)
    int64_t size = 0;
    int64_t mtimeNs = 0;  // modification time, nanoseconds since 1970
};

// A file the database knows.
struct KnownFile {
    int64_t id = 0;
    FileStamp stamp;
    int analysisVersion = 0;
    bool present = true;  // false: marked gone by an earlier scan

    bool matches(const FileStamp& now, int version) const
    {
        return stamp.size == now.size && stamp.mtimeNs == now.mtimeNs && analysisVersion == version;
    }
};

// What a scan stores for one analysed file. The record is the tool's JSON
// object of the file (JsonObject); the indexed columns (format, verdict,
// bandwidth, ...) and the bandwidth track are taken from it by the database
// itself, so any writer that stores the record gets the same columns.
struct LibraryEntry {
    FileStamp stamp;
    int analysisVersion = 0;
    std::string record;        // one JSON object
    std::string thumbnailPng;  // the PNG bytes; empty for none
};

// A present file as the report reads it.
struct LibraryRow {
    int64_t id = 0;
    FileStamp stamp;
    std::string record;
    bool hasThumbnail = false;
    int analysisVersion = 0;
};

struct ScanCounts {
    int64_t analysed = 0;
    int64_t unchanged = 0;
    int64_t gone = 0;
    int64_t failed = 0;
};

enum class LibraryAccess { read, write };

struct LibraryOutcome {
    LibraryFailure failure = LibraryFailure::none;
    std::string message;  // the system's or SQLite's words, for the error line
};

class LibraryDatabase;

// Opens the database at `path` (creating it for writing), in WAL mode, and
// migrates it to librarySchemaVersion. For writing it first takes the
// writer's lock (a lock on `path`.lock, released by the system however the
// process ends): when another writer holds it, `whenBusy` is called once
// and the call waits, or without `whenBusy` fails with anotherWriter.
std::unique_ptr<LibraryDatabase> OpenLibrary(const std::string& path, LibraryAccess access, LibraryOutcome& outcome,
                                             const std::function<void()>& whenBusy = {});

class LibraryDatabase {
public:
    ~LibraryDatabase();
    LibraryDatabase(const LibraryDatabase&) = delete;
    LibraryDatabase& operator=(const LibraryDatabase&) = delete;

    int schemaVersion();

    // A scan's number, with its start time recorded.
    std::optional<int64_t> beginScan();
    LibraryFailure finishScan(int64_t scan, const ScanCounts& counts);

    // The file stored under `path`, present or gone.
    std::optional<KnownFile> lookup(std::string_view path);

    // Transactions: a scan stores a few files in each, so that an end in the
    // middle loses only the files of the open one.
    LibraryFailure begin();
    LibraryFailure commit();
    void rollback();

    // The file is unchanged and was seen by `scan`: it stays (or is again) present.
    LibraryFailure markSeen(int64_t id, int64_t scan);

    // Stores a file's analysis, replacing what was stored under its path.
    LibraryFailure store(const LibraryEntry& entry, int64_t scan);

    // Marks gone every present file at or below one of `roots` (absolute
    // paths) that `scan` did not see. The number marked, or nullopt.
    std::optional<int64_t> markGone(const std::vector<std::string>& roots, int64_t scan);

    // Every present file, in the order of their paths.
    LibraryFailure forEachPresent(const std::function<void(const LibraryRow&)>& visit);

    // The stored thumbnail of file `id`, empty when there is none.
    std::string thumbnail(int64_t id);

    // What the last failed call said.
    const LibraryOutcome& lastOutcome() const { return outcome_; }

    // The connection, for tests and tools that read what is not in this API.
    sqlite3* connection() { return connection_.get(); }

private:
    friend std::unique_ptr<LibraryDatabase> OpenLibrary(const std::string&, LibraryAccess, LibraryOutcome&,
                                                        const std::function<void()>&);
    LibraryDatabase() = default;
    LibraryFailure fail(int code);
    LibraryFailure run(std::string_view sql);
    Statement& prepared(int slot, std::string_view sql);

    SqliteConnection connection_;
    int lockFile_ = -1;
    LibraryOutcome outcome_;
    std::vector<Statement> statements_;
};

}  // namespace quelvane::cli
