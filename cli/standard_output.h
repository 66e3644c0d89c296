// The tool's results on standard output, every write checked: a full disk,
// a closed descriptor or a reader that went away stops the batch instead of
// losing the results in silence.
#pragma once

#include <stdexcept>
#include <string_view>

namespace quelvane::cli {

// Thrown when standard output can take no more; `errorNumber` is the
// system's reason (EPIPE when the reader has gone).
class StandardOutputFailed : public std::runtime_error {
public:
    explicit StandardOutputFailed(int errorNumber);
    int errorNumber;
};

// The exit status after a reader closed the pipe: what a shell reports for a
// process ended by SIGPIPE, without the message a failed write gets.
inline constexpr int closedPipeStatus = 141;

// Makes writes to a pipe without a reader fail with EPIPE instead of ending
// the process, so that the tool can stop in order (and remove what it was
// saving).
void ReportClosedPipesAsErrors();

// Writes `text` to standard output, and flushes it unless `flush` is false
// (many short lines of one file: the buffer then goes out as it fills, and a
// failure shows at the write that fills it). Throws StandardOutputFailed.
void WriteToStandardOutput(std::string_view text, bool flush = true);

// The last flush and close of standard output: a write the system took but
// could not complete shows only here. Throws StandardOutputFailed.
void CloseStandardOutput();

// The exit status and the message (on stderr, none for a closed pipe) for a
// failed standard output.
int ReportStandardOutputFailure(const StandardOutputFailed& failure);

}  // namespace quelvane::cli
