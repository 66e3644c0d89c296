// The progress line of a batch on a terminal: files done of the total, the
// time gone and the time left, and the file being worked on, redrawn in
// place on stderr.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace quelvane::cli {

// Whether a progress line belongs on `stream`: only on a terminal, never
// when the user asked for quiet, and never while the results go into a pipe
// (`quelvane cutoff ~/Music | less`): the program reading it usually writes
// to the same terminal, and a line redrawn in place there would end up in
// the middle of its output. Results on the terminal itself, in a file or in
// /dev/null keep the line, which is taken off the screen before each result.
bool WantsProgress(std::FILE* stream, bool quiet, std::FILE* results = stdout);

// "1:05" for 65 seconds, "1:01:05" from an hour on.
std::string FormatDuration(std::chrono::seconds duration);

// The time left from the bytes of the finished files and the time they took;
// -1 while no byte is done.
std::chrono::seconds RemainingTime(std::chrono::steady_clock::duration elapsed, uintmax_t doneBytes,
                                   uintmax_t totalBytes);

// Cuts `text` (UTF-8, possibly malformed) to at most `columns` terminal
// columns by dropping characters at its start, marked by "...". Malformed
// bytes show as "?"; East Asian wide characters take two columns.
std::string FitToColumns(const std::string& text, size_t columns);

class ProgressLine {
public:
    // A disabled line draws nothing and costs nothing. `sizes` are the
    // files' sizes in bytes, which the time left is reckoned from.
    ProgressLine(bool enabled, std::vector<uintmax_t> sizes, std::FILE* stream = stderr);
    ~ProgressLine() { clear(); }

    // From any thread: a file is being worked on, or is done.
    void started(size_t index, std::string name);
    void finished(size_t index);

    // From the thread that writes the output: redraws the line, or takes it
    // off the screen before other output goes out.
    void draw();
    void clear();

private:
    bool enabled_;
    std::FILE* stream_;
    std::vector<uintmax_t> sizes_;
    uintmax_t totalBytes_ = 0;
    std::chrono::steady_clock::time_point start_;
    std::mutex mutex_;
    size_t done_ = 0;
    uintmax_t doneBytes_ = 0;
    std::string current_;
    bool shown_ = false;
};

}  // namespace quelvane::cli
