// The command line: the subcommands, their options and their help.
#pragma once

#include <variant>

#include "cutoff_command.h"
#include "frames_command.h"
#include "picture_command.h"
#include "report_command.h"
#include "scan_command.h"

namespace quelvane::cli {

using Command = std::variant<CutoffOptions, FramesOptions, PictureOptions, ScanOptions, ReportOptions>;

// What the command line asks for, or the exit status to end with at once:
// 0 after --help or --version, 2 after wrong usage (with its message on
// stderr).
std::variant<Command, int> ParseCommandLine(int argc, const char* const* argv);

}  // namespace quelvane::cli
