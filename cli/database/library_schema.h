// The library database's tables, as a list of migrations: migration N takes
// a database of schema version N to N + 1. A new version appends a step and
// never edits an old one, so a database made by any earlier build is
// brought up to date in order.
#pragma once

#include <array>
#include <string_view>

namespace quelvane::cli {

inline constexpr std::array<std::string_view, 1> libraryMigrations{
    // 0 -> 1: files, their bandwidth tracks and thumbnails, and the scans.
    R"sql(
CREATE TABLE schema_version (version INTEGER NOT NULL);
INSERT INTO schema_version (version) VALUES (0);

CREATE TABLE scans (
    id INTEGER PRIMARY KEY,
    started_at INTEGER NOT NULL,        -- seconds since 1970
    finished_at INTEGER,                -- NULL: the scan ended early
    analysed INTEGER NOT NULL DEFAULT 0,
    unchanged INTEGER NOT NULL DEFAULT 0,
    gone INTEGER NOT NULL DEFAULT 0,
    failed INTEGER NOT NULL DEFAULT 0
);

-- One row per file ever scanned. The path is a BLOB: the system's bytes,
-- which need not be UTF-8. `record` is the tool's JSON object of the file;
-- the columns after it are read from the record by SQLite, so every writer
-- gets the same values.
CREATE TABLE files (
    id INTEGER PRIMARY KEY,
    path BLOB NOT NULL UNIQUE,
    size INTEGER NOT NULL,
    mtime_ns INTEGER NOT NULL,
    analysis_version INTEGER NOT NULL,
    status TEXT NOT NULL DEFAULT 'present' CHECK (status IN ('present', 'gone')),
    seen_scan INTEGER REFERENCES scans (id),
    analysed_at INTEGER NOT NULL,
    record TEXT NOT NULL CHECK (json_valid(record)),
    format TEXT GENERATED ALWAYS AS (json_extract(record, '$.format')) VIRTUAL,
    codec TEXT GENERATED ALWAYS AS (json_extract(record, '$.codec')) VIRTUAL,
    lossless INTEGER GENERATED ALWAYS AS (json_extract(record, '$.lossless')) VIRTUAL,
    sample_rate INTEGER GENERATED ALWAYS AS (json_extract(record, '$.sampleRate')) VIRTUAL,
    bits_per_sample INTEGER GENERATED ALWAYS AS (json_extract(record, '$.bitsPerSample')) VIRTUAL,
    channels INTEGER GENERATED ALWAYS AS (json_extract(record, '$.channels')) VIRTUAL,
    duration_seconds REAL GENERATED ALWAYS AS (json_extract(record, '$.durationSeconds')) VIRTUAL,
    bitrate INTEGER GENERATED ALWAYS AS (json_extract(record, '$.bitrate')) VIRTUAL,
    bandwidth_hz INTEGER GENERATED ALWAYS AS (json_extract(record, '$.bandwidthHz')) VIRTUAL,
    verdict TEXT GENERATED ALWAYS AS (json_extract(record, '$.verdict')) VIRTUAL,
    error TEXT GENERATED ALWAYS AS (json_extract(record, '$.error')) VIRTUAL
);
CREATE INDEX files_status ON files (status);
CREATE INDEX files_format ON files (format);
CREATE INDEX files_verdict ON files (verdict);
CREATE INDEX files_bandwidth ON files (bandwidth_hz);

-- The bandwidth of each stretch of a few seconds (NULL: no sound in it).
CREATE TABLE bandwidth_track (
    file_id INTEGER NOT NULL REFERENCES files (id) ON DELETE CASCADE,
    start_seconds REAL NOT NULL,
    end_seconds REAL NOT NULL,
    bandwidth_hz INTEGER,
    PRIMARY KEY (file_id, start_seconds)
) WITHOUT ROWID;

-- A small PNG of the readable spectrogram, apart from `files` so that a
-- scan's look-ups never read it.
CREATE TABLE thumbnails (
    file_id INTEGER PRIMARY KEY REFERENCES files (id) ON DELETE CASCADE,
    png BLOB NOT NULL
);
)sql",
};

// This only catches an emptied list at compile time. Keeping the size equal to
// librarySchemaVersion in library_database.h is left to whoever appends a step.
static_assert(libraryMigrations.size() >= 1);

}  // namespace quelvane::cli
