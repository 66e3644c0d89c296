// Where a batch writes: its results on stdout, one error line per failed
// file on stderr, and the progress line kept out of the way of both.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "progress.h"

namespace quelvane::cli {

class BatchOutput {
public:
    explicit BatchOutput(ProgressLine& progress) : progress_(progress) {}

    // Text of the results, written as it is. Throws StandardOutputFailed
    // when standard output takes it no more: the batch then stops.
    void result(std::string_view text);

    // "NAME: NOTE" on a line of its own on stderr; the file does not fail.
    void note(std::string_view name, std::string_view text);

    // "NAME: REASON" on a line of its own on stderr; marks the batch failed.
    void error(std::string_view name, std::string_view reason);

    // The exit status of the batch: 1 when any file failed, else 0.
    int exitStatus() const { return failed_ ? 1 : 0; }

private:
    ProgressLine& progress_;
    bool failed_ = false;
};

}  // namespace quelvane::cli
