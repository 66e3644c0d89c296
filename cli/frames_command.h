// `quelvane frames FILE`: one line per decoded frame, with its number, where
// it starts, its transform length and its cut-off.
#pragma once

#include <string>

#include "entry/cutoff_call.h"
#include "report_output.h"

namespace quelvane::cli {

struct FramesOptions {
    std::string path;
    OutputFormat format = OutputFormat::table;
};

// The line of one frame in `format`, with its newline; the table's header
// line and the CSV header come from FramesHeader.
std::string FrameLine(const FrameCutoff& frame, OutputFormat format);
std::string FramesHeader(OutputFormat format);

// 65.4321 seconds as "1:05.432".
std::string FrameTime(double seconds);

// Returns the exit status: 0, or 1 when the file could not be read whole.
int RunFramesCommand(const FramesOptions& options);

}  // namespace quelvane::cli
