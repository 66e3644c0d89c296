// The cut-off analysis of one file as the tool reports it: the library's
// report, the bandwidth estimate, and what went wrong.
#pragma once

#include <optional>
#include <string>

#include "entry/cutoff_call.h"
#include "estimate.h"
#include "input_files.h"

namespace quelvane::cli {

struct FileAnalysis {
    std::string name;                     // the path as the user sees it (UTF-8, or the bytes it has)
    bool analysed = false;                // the file was opened and read
    int32_t result = 1;                   // the library's result: 0 for a whole file read to its end
    bool complete = false;                // every frame was decoded: the figures cover the whole file
    std::optional<CutoffReport> report;   // present once the file was opened
    BandwidthEstimate estimate;
    std::string error;                    // empty when the file is fine
};

// Runs the cut-off analysis on `input`.
FileAnalysis AnalyseFile(const InputFile& input);

// Why a file that the library could not open cannot be opened.
std::string OpenFailure(const std::filesystem::path& path);

// The error for a file the library decoded up to a failure after
// `framesDecoded` frames.
std::string DecodingStopped(int32_t framesDecoded);

inline constexpr const char* notUtf8Name = "not valid UTF-8 in the name";

}  // namespace quelvane::cli
