// `quelvane cutoff PATH...`: the cut-off report and bandwidth of every file.
#pragma once

#include <string>
#include <vector>

#include "report_output.h"

namespace quelvane::cli {

struct CutoffOptions {
    std::vector<std::string> paths;
    OutputFormat format = OutputFormat::table;
    unsigned jobs = 1;
    bool quiet = false;
};

// Returns the exit status: 0, or 1 when any file failed.
int RunCutoffCommand(const CutoffOptions& options);

}  // namespace quelvane::cli
