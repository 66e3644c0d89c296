// `quelvane cutoff PATH...`: the cut-off report and bandwidth of every file.
#pragma once

#include <string>
#include <vector>

#include "input_files.h"
#include "report_output.h"

namespace quelvane::cli {

struct CutoffOptions {
    InputOptions input;
    OutputFormat format = OutputFormat::table;
    bool detailed = false;  // --long: the detailed block of every file, also in a batch
    unsigned jobs = 1;
    bool quiet = false;
};

// Returns the exit status: 0, 1 when any file failed, 2 when the list of
// --files-from cannot be read.
int RunCutoffCommand(const CutoffOptions& options);

}  // namespace quelvane::cli
