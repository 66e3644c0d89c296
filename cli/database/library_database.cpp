/*
 * Keeps the library in a SQLite database. OpenLibrary takes the writer's lock file when writing,
 * opens the database in WAL mode, checks its schema version and runs any pending migrations one
 * transaction at a time. A scan uses beginScan, lookup, markSeen or store for each file, then
 * markGone over its roots and finishScan with its counts. Statements run per file are prepared
 * once into slots and reset on reuse. Every failing call passes through fail, which maps the
 * SQLite code to a LibraryFailure and keeps the message in outcome_.
 */
#include "library_database.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "database/library_schema.h"

namespace quelvane::cli {

// Each migration raises the schema by one version, and the migration loop indexes
// libraryMigrations by the current version, so the two counts must agree.
static_assert(librarySchemaVersion == static_cast<int>(libraryMigrations.size()));

namespace {

// Slots of the statements a scan prepares once and runs for every file.
enum StatementSlot { lookupSlot, seenSlot, storeSlot, clearTrackSlot, trackSlot, thumbnailSlot, dropThumbnailSlot, readThumbnailSlot, slotCount };

// Extended result codes are switched on after opening, so only the primary code in the low byte is
// compared. DONE and ROW count as success, and any code not listed becomes storage.
LibraryFailure FailureOf(int code)
{
    switch (code & 0xff) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW: return LibraryFailure::none;
    case SQLITE_FULL: return LibraryFailure::diskFull;
    case SQLITE_READONLY:
    case SQLITE_PERM: return LibraryFailure::readOnly;
    case SQLITE_CANTOPEN: return LibraryFailure::cannotOpen;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT: return LibraryFailure::notALibrary;
    default: return LibraryFailure::storage;
    }
}

// Seconds since the epoch, stored in started_at, finished_at and analysed_at.
int64_t Now()
{
    return static_cast<int64_t>(std::time(nullptr));
}

// The writer's lock: an flock on a file beside the database. The system
// drops it with the last descriptor, so a scan ended by kill -9 leaves no
// stale lock behind. (A lock on the database file itself would mix with
// SQLite's own POSIX locks, which closing any descriptor of the file drops.)
int TakeWriterLock(const std::string& path, const std::function<void()>& whenBusy, LibraryOutcome& outcome)
{
    const std::string lockName = path + ".lock";
    // O_NOFOLLOW refuses a symbolic link at the lock path; a permission or read-only file system
    // error is reported as readOnly.
    const int descriptor = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (descriptor < 0) {
        outcome = {errno == EACCES || errno == EROFS ? LibraryFailure::readOnly : LibraryFailure::cannotOpen,
                   lockName + ": " + std::strerror(errno)};
        return -1;
    }
    // A free lock is taken at once, without calling whenBusy.
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) return descriptor;
    // Only with a whenBusy callback does a held lock mean waiting: the caller is told first, then
    // flock blocks until the other writer lets go, retrying when a signal interrupts it.
    if (errno == EWOULDBLOCK && whenBusy) {
        whenBusy();
        while (::flock(descriptor, LOCK_EX) != 0 && errno == EINTR) {}
        return descriptor;
    }
    // Without a callback, or on any other flock error, the descriptor is closed and the caller
    // sees anotherWriter.
    outcome = {LibraryFailure::anotherWriter, "another scan is writing to " + path};
    ::close(descriptor);
    return -1;
}

}  // namespace

// The return after the switch covers a value outside the enum.
std::string_view LibraryFailureWords(LibraryFailure failure)
{
    switch (failure) {
    case LibraryFailure::none: return "no error";
    case LibraryFailure::cannotOpen: return "cannot open the database";
    case LibraryFailure::notALibrary: return "not a quelvane library database";
    case LibraryFailure::newerSchema: return "written by a newer quelvane";
    case LibraryFailure::anotherWriter: return "another scan is running on it";
    case LibraryFailure::diskFull: return "the disk is full";
    case LibraryFailure::readOnly: return "cannot write to it";
    case LibraryFailure::storage: return "database error";
    }
    return "database error";
}

std::unique_ptr<LibraryDatabase> OpenLibrary(const std::string& path, LibraryAccess access, LibraryOutcome& outcome,
                                             const std::function<void()>& whenBusy)
{
    // Every later failure returns nullptr, and destroying library then closes the lock descriptor
    // and the connection.
    std::unique_ptr<LibraryDatabase> library(new LibraryDatabase);
    const bool writing = access == LibraryAccess::write;
    if (writing) {
        library->lockFile_ = TakeWriterLock(path, whenBusy, outcome);
        if (library->lockFile_ < 0) return nullptr;
    }
    sqlite3* connection = nullptr;
    // A reader opens without CREATE, so a missing file fails instead of being created; only a
    // writer can create the database.
    const int flags = (writing ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READWRITE) |
                      SQLITE_OPEN_NOMUTEX;
    const int opened = sqlite3_open_v2(path.c_str(), &connection, flags, nullptr);
    // The handle is owned even when opening failed, so its message can still be read and it is
    // closed along with library.
    library->connection_.reset(connection);
    if (opened != SQLITE_OK) {
        outcome = {FailureOf(opened), path + ": " + (connection ? sqlite3_errmsg(connection) : "cannot open")};
        // A generic storage code at open time is reported as a file that cannot be opened.
        if (outcome.failure == LibraryFailure::storage) outcome.failure = LibraryFailure::cannotOpen;
        return nullptr;
    }
    sqlite3_extended_result_codes(connection, 1);
    // Readers wait for a writer's commit rather than fail at once.
    sqlite3_busy_timeout(connection, 30'000);

    // WAL: readers and the one writer never block each other, and a process
    // killed in a transaction leaves the last committed state. NORMAL
    // syncs at checkpoints: a crash of the process loses nothing committed.
    const auto setup = [&](std::string_view sql) {
        // Runs one statement and copies the connection's failure into the caller's outcome;
        // returning false lets the setup calls chain with ||.
        const LibraryFailure failure = library->run(sql);
        if (failure != LibraryFailure::none) outcome = library->outcome_;
        return failure == LibraryFailure::none;
    };
    if (!setup("PRAGMA journal_mode = WAL") || !setup("PRAGMA synchronous = NORMAL") ||
        !setup("PRAGMA foreign_keys = ON")) {
        outcome.message = path + ": " + outcome.message;
        return nullptr;
    }

    const int version = library->schemaVersion();
    // Minus one means tables exist but no schema_version row could be read.
    if (version < 0) {
        outcome = {LibraryFailure::notALibrary, path + ": " + std::string(LibraryFailureWords(LibraryFailure::notALibrary))};
        return nullptr;
    }
    // A newer schema is refused, neither read nor migrated.
    if (version > librarySchemaVersion) {
        outcome = {LibraryFailure::newerSchema, path + ": schema version " + std::to_string(version) +
                                                    ", this quelvane knows up to " +
                                                    std::to_string(librarySchemaVersion)};
        return nullptr;
    }
    if (version < librarySchemaVersion) {
        // Each step and its version number in one transaction: a migration
        // cut short leaves the database at the version before it.
        for (int step = version; step < librarySchemaVersion; ++step) {
            if (!setup("BEGIN IMMEDIATE")) return nullptr;
            if (!setup(libraryMigrations[static_cast<size_t>(step)]) ||
                !setup("UPDATE schema_version SET version = " + std::to_string(step + 1)) || !setup("COMMIT")) {
                // Undoes the failed step, so the database stays at the last committed version.
                library->rollback();
                outcome.message = path + ": migrating to version " + std::to_string(step + 1) + ": " + outcome.message;
                return nullptr;
            }
        }
    }
    return library;
}

LibraryDatabase::~LibraryDatabase()
{
    // Statements are finalized before the connection closes, and the writer's lock is released
    // last.
    statements_.clear();
    connection_.reset();
    if (lockFile_ >= 0) ::close(lockFile_);
}

LibraryFailure LibraryDatabase::fail(int code)
{
    LibraryFailure failure = FailureOf(code);
    if (failure == LibraryFailure::none) return failure;
    // A write the system refused for want of room shows as an I/O error;
    // the reason is in the system's error number.
    const int systemError = connection_ ? sqlite3_system_errno(connection_.get()) : 0;
    if ((code & 0xff) == SQLITE_IOERR && (systemError == ENOSPC || systemError == EDQUOT || systemError == EFBIG)) {
        failure = LibraryFailure::diskFull;
    }
    // The message joins the generic text of the code, the connection's own message when that
    // differs, and the system's reason when there is one.
    std::string message = sqlite3_errstr(code);
    if (connection_ && message != sqlite3_errmsg(connection_.get())) message += std::string(": ") + sqlite3_errmsg(connection_.get());
    if (systemError != 0) message += std::string(" (") + std::strerror(systemError) + ")";
    // outcome_ is overwritten on each failure and left alone on success, so it holds the latest
    // failure.
    outcome_ = {failure, message};
    return failure;
}

LibraryFailure LibraryDatabase::run(std::string_view sql)
{
    char* error = nullptr;
    const int code = sqlite3_exec(connection_.get(), std::string(sql).c_str(), nullptr, nullptr, &error);
    // The error text from sqlite3_exec is freed unread; fail builds the message from the
    // connection instead.
    sqlite3_free(error);
    return fail(code);
}

Statement& LibraryDatabase::prepared(int slot, std::string_view sql)
{
    // The slot vector is sized on first use. A slot whose preparation failed is prepared again on
    // the next call, while a prepared one is only reset for another run.
    if (statements_.empty()) statements_.resize(slotCount);
    Statement& statement = statements_[static_cast<size_t>(slot)];
    if (!statement.ok()) statement = Statement(connection_.get(), sql);
    else statement.reset();
    return statement;
}

int LibraryDatabase::schemaVersion()
{
    // A new, empty file is version 0; a file with tables but none of ours is not a library.
    Statement tables(connection_.get(), "SELECT count(*) FROM sqlite_schema");
    // A failed count query also reads as not a library.
    if (!tables.ok() || tables.step() != SQLITE_ROW) return -1;
    if (tables.integer(0) == 0) return 0;
    // Tables without a readable schema_version row give minus one.
    Statement version(connection_.get(), "SELECT version FROM schema_version");
    if (!version.ok() || version.step() != SQLITE_ROW) return -1;
    return static_cast<int>(version.integer(0));
}

std::optional<int64_t> LibraryDatabase::beginScan()
{
    // RETURNING hands back the new scan's id in the first step's row.
    Statement insert(connection_.get(), "INSERT INTO scans (started_at) VALUES (?) RETURNING id");
    if (!insert.ok()) {
        fail(insert.prepareResult());
        return std::nullopt;
    }
    insert.bind(1, Now());
    const int code = insert.step();
    if (code != SQLITE_ROW) {
        fail(code);
        return std::nullopt;
    }
    const int64_t id = insert.integer(0);
    // The second step runs the statement to its end.
    insert.step();
    return id;
}

LibraryFailure LibraryDatabase::finishScan(int64_t scan, const ScanCounts& counts)
{
    Statement update(connection_.get(),
                     "UPDATE scans SET finished_at = ?, analysed = ?, unchanged = ?, gone = ?, failed = ? WHERE id = ?");
    if (!update.ok()) return fail(update.prepareResult());
    // Fills in finished_at and the four counts on the row that beginScan created.
    update.bind(1, Now()).bind(2, counts.analysed).bind(3, counts.unchanged).bind(4, counts.gone);
    update.bind(5, counts.failed).bind(6, scan);
    return fail(update.step());
}

std::optional<KnownFile> LibraryDatabase::lookup(std::string_view path)
{
    Statement& select = prepared(
        lookupSlot, "SELECT id, size, mtime_ns, analysis_version, status = 'present' FROM files WHERE path = ?");
    if (!select.ok()) {
        fail(select.prepareResult());
        return std::nullopt;
    }
    select.bindBytes(1, path);
    const int code = select.step();
    // No row means the path is unknown. fail maps DONE to none, so outcome_ is untouched and the
    // caller sees only nullopt.
    if (code != SQLITE_ROW) {
        fail(code);
        return std::nullopt;
    }
    KnownFile known;
    known.id = select.integer(0);
    // The stored size and modification time, for the caller to compare with the file as it is now.
    known.stamp = {std::string(path), select.integer(1), select.integer(2)};
    known.analysisVersion = static_cast<int>(select.integer(3));
    known.present = select.integer(4) != 0;
    return known;
}

LibraryFailure LibraryDatabase::begin()
{
    // IMMEDIATE: the write lock is taken now, not at the first write, so a
    // reader's snapshot can never turn the transaction into a busy error.
    return run("BEGIN IMMEDIATE");
}

LibraryFailure LibraryDatabase::commit()
{
    return run("COMMIT");
}

void LibraryDatabase::rollback()
{
    // ROLLBACK is sent only when a transaction is open, so this is harmless after a failed BEGIN
    // or a finished COMMIT.
    if (!sqlite3_get_autocommit(connection_.get())) sqlite3_exec(connection_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

LibraryFailure LibraryDatabase::markSeen(int64_t id, int64_t scan)
{
    // Also sets the status back to present, reviving a file that an earlier scan marked gone.
    Statement& update = prepared(seenSlot, "UPDATE files SET seen_scan = ?, status = 'present' WHERE id = ?");
    if (!update.ok()) return fail(update.prepareResult());
    update.bind(1, scan).bind(2, id);
    return fail(update.step());
}

LibraryFailure LibraryDatabase::store(const LibraryEntry& entry, int64_t scan)
{
    // Upsert on path: an existing row keeps its id and takes the new stamp and record, and
    // RETURNING gives the id in both cases.
    Statement& upsert = prepared(storeSlot, R"sql(
INSERT INTO files (path, size, mtime_ns, analysis_version, status, seen_scan, analysed_at, record)
VALUES (?1, ?2, ?3, ?4, 'present', ?5, ?6, ?7)
ON CONFLICT (path) DO UPDATE SET size = excluded.size, mtime_ns = excluded.mtime_ns,
    analysis_version = excluded.analysis_version, status = 'present', seen_scan = excluded.seen_scan,
    analysed_at = excluded.analysed_at, record = excluded.record
RETURNING id)sql");
    if (!upsert.ok()) return fail(upsert.prepareResult());
    // The path is bound as bytes, matching the byte comparison markGone makes on paths.
    upsert.bindBytes(1, std::string_view(entry.stamp.path)).bind(2, entry.stamp.size).bind(3, entry.stamp.mtimeNs);
    upsert.bind(4, int64_t{entry.analysisVersion}).bind(5, scan).bind(6, Now()).bind(7, std::string_view(entry.record));
    int code = upsert.step();
    if (code != SQLITE_ROW) return fail(code);
    const int64_t id = upsert.integer(0);
    // Stepping to DONE completes the upsert before the track and thumbnail statements use the id.
    if ((code = upsert.step()) != SQLITE_DONE) return fail(code);

    // The file's old track rows go first, so a record with a shorter or missing track leaves no
    // stale rows.
    Statement& clear = prepared(clearTrackSlot, "DELETE FROM bandwidth_track WHERE file_id = ?");
    if (!clear.ok()) return fail(clear.prepareResult());
    if ((code = clear.bind(1, id).step()) != SQLITE_DONE) return fail(code);
    // The track from the record itself: [start, end, Hz or null] per stretch.
    Statement& track = prepared(trackSlot, R"sql(
INSERT OR REPLACE INTO bandwidth_track (file_id, start_seconds, end_seconds, bandwidth_hz)
SELECT ?1, json_extract(value, '$[0]'), json_extract(value, '$[1]'), json_extract(value, '$[2]')
FROM json_each(?2, '$.bandwidthTrack') WHERE json_type(?2, '$.bandwidthTrack') = 'array')sql");
    // When the record has no bandwidthTrack array, the WHERE selects nothing and the insert still
    // ends with DONE.
    if (!track.ok()) return fail(track.prepareResult());
    if ((code = track.bind(1, id).bind(2, std::string_view(entry.record)).step()) != SQLITE_DONE) return fail(code);

    // An entry without a thumbnail deletes any stored one, so a file analysed again without a
    // picture keeps none.
    if (entry.thumbnailPng.empty()) {
        Statement& drop = prepared(dropThumbnailSlot, "DELETE FROM thumbnails WHERE file_id = ?");
        if (!drop.ok()) return fail(drop.prepareResult());
        return fail(drop.bind(1, id).step());
    }
    // INSERT OR REPLACE replaces an existing PNG for the same file id.
    Statement& thumbnail = prepared(thumbnailSlot, "INSERT OR REPLACE INTO thumbnails (file_id, png) VALUES (?, ?)");
    if (!thumbnail.ok()) return fail(thumbnail.prepareResult());
    return fail(thumbnail.bind(1, id).bindBytes(2, std::string_view(entry.thumbnailPng)).step());
}

std::optional<int64_t> LibraryDatabase::markGone(const std::vector<std::string>& roots, int64_t scan)
{
    // The path itself, or a path that starts with the root and a slash: the
    // comparison is on bytes (substr of a BLOB counts bytes).
    Statement update(connection_.get(), R"sql(
UPDATE files SET status = 'gone'
WHERE status = 'present' AND (seen_scan IS NULL OR seen_scan <> ?1)
  AND (path = ?2 OR substr(path, 1, length(?3)) = ?3))sql");
    if (!update.ok()) {
        fail(update.prepareResult());
        return std::nullopt;
    }
    int64_t marked = 0;
    for (const std::string& root : roots) {
        // Example: root "/music" matches "/music" itself and every path under "/music/", but not
        // "/musical"; a root already ending in a slash is used as it is.
        std::string below = root;
        if (below.empty() || below.back() != '/') below += '/';
        update.reset();
        update.bind(1, scan).bindBytes(2, std::string_view(root)).bindBytes(3, std::string_view(below));
        // A failing root returns nullopt at once, though rows of earlier roots are already
        // updated.
        if (fail(update.step()) != LibraryFailure::none) return std::nullopt;
        // Adds the rows changed by this root's update; a path already marked gone is not counted
        // twice, since only present rows match.
        marked += sqlite3_changes64(connection_.get());
    }
    return marked;
}

LibraryFailure LibraryDatabase::forEachPresent(const std::function<void(const LibraryRow&)>& visit)
{
    Statement select(connection_.get(), R"sql(
SELECT f.id, f.path, f.size, f.mtime_ns, f.record, t.file_id IS NOT NULL, f.analysis_version
FROM files AS f LEFT JOIN thumbnails AS t ON t.file_id = f.id
WHERE f.status = 'present' ORDER BY f.path)sql");
    if (!select.ok()) return fail(select.prepareResult());
    int code;
    // Rows come in path order, and visit runs on each while the select is still open.
    while ((code = select.step()) == SQLITE_ROW) {
        LibraryRow row;
        row.id = select.integer(0);
        row.stamp = {select.bytes(1), select.integer(2), select.integer(3)};
        row.record = select.text(4);
        row.hasThumbnail = select.integer(5) != 0;
        row.analysisVersion = static_cast<int>(select.integer(6));
        visit(row);
    }
    // The loop ends on DONE, which fail maps to none, or on an error, which fail records.
    return fail(code);
}

std::string LibraryDatabase::thumbnail(int64_t id)
{
    Statement& select = prepared(readThumbnailSlot, "SELECT png FROM thumbnails WHERE file_id = ?");
    // A failed preparation and a missing thumbnail both give an empty string, and neither is
    // recorded as a failure.
    if (!select.ok()) return {};
    select.bind(1, id);
    return select.step() == SQLITE_ROW ? select.bytes(0) : std::string();
}

}  // namespace quelvane::cli
