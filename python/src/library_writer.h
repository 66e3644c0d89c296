// The distributed scan's side of the library database of `quelvane scan`:
// the client process is its one writer. Files whose path, size,
// modification time and analysis version match what is stored are only
// marked seen, as a local scan does, so an interrupted scan resumes where it
// stopped; the others are analysed by the workers (AnalyseForLibrary) and
// stored here as their results come back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database/library_database.h"
#include "input_files.h"

namespace quelvane::python {

// What a worker sends back for one file: its record as the tool writes it
// (named as the client named it), the record as the database keeps it
// (named by its absolute path) and the thumbnail.
struct LibraryAnalysis {
    std::string jsonLine;    // the tool's JSON line, named as given
    std::string storedLine;  // the same, named by the file's absolute path
    std::string thumbnailPng;
    bool analysed = false;  // something about it to keep
    bool failed = false;    // it has an error
};

// Analyses and draws `input` (opened under `path`, which may be the
// worker's view of the client's `name`) as a library scan does.
LibraryAnalysis AnalyseForLibrary(const std::filesystem::path& path, const std::filesystem::path& name,
                                  const std::string& problem);

class LibraryWriter {
public:
    // Opens (or makes) the database for writing, waiting while another
    // writer holds it. Throws std::runtime_error with the database's words.
    explicit LibraryWriter(const std::string& database);

    // Starts a scan of `files` and marks the unchanged ones seen; the
    // indices of those to analyse, in order.
    std::vector<size_t> start(const std::vector<cli::InputFile>& files);
    // Stores file `index`'s analysis; commits every few files.
    void store(size_t index, const LibraryAnalysis& analysis);
    // Commits, marks gone what was stored below `roots` and not seen, and
    // closes the scan: analysed, unchanged, gone, failed.
    cli::ScanCounts finish(const std::vector<std::string>& roots);

private:
    [[noreturn]] void fail(const std::string& what);
    void check(cli::LibraryFailure failure, const std::string& what);
    void commit();

    std::unique_ptr<cli::LibraryDatabase> library_;
    int64_t scan_ = 0;
    int version_ = 0;
    cli::ScanCounts counts_;
    std::vector<std::optional<cli::FileStamp>> stamps_;
    std::vector<bool> problem_;  // could not be analysed at all: an error line, not a failed count
    int inTransaction_ = 0;
    int64_t analysedInTransaction_ = 0;  // counted once committed
};

}  // namespace quelvane::python
