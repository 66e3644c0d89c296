// The cut-off analysis of one file as the tool reports it: the library's
// report, the bandwidth estimate, and what went wrong.
#pragma once

#include <optional>
#include <string>

#include "entry/cutoff_call.h"
#include "frames/frame_damage.h"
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
    FrameDamage damage;                   // what decoding skipped inside the stream of frames
    std::string error;                    // empty when the file is fine
};

// Runs the cut-off analysis on `input`.
FileAnalysis AnalyseFile(const InputFile& input);

// The error for a file the library decoded up to a failure after
// `framesDecoded` frames.
std::string DecodingStopped(int32_t framesDecoded);

// The damage in words, for a line of its own: "2 lost syncs (1,024 bytes),
// 1 bad CRC; first at byte 52,000 after frame 45". Empty for none.
std::string DescribeDamage(const FrameDamage& damage);

// 1151 as "1,151".
std::string Grouped(int64_t number);

// "1 frame", "2 frames".
std::string Counted(int64_t count, const char* one, const char* many);

}  // namespace quelvane::cli
