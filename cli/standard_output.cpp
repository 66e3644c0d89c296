#include "standard_output.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quelvane::cli {

StandardOutputFailed::StandardOutputFailed(int error)
    : std::runtime_error(std::string("standard output: ") + std::strerror(error)), errorNumber(error)
{
}

void ReportClosedPipesAsErrors()
{
    ::signal(SIGPIPE, SIG_IGN);
}

namespace {

bool anythingWritten = false;

}  // namespace

void WriteToStandardOutput(std::string_view text, bool flush)
{
    if (text.empty() && !flush) return;
    if (!text.empty()) anythingWritten = true;
    errno = 0;
    const size_t written = text.empty() ? 0 : std::fwrite(text.data(), 1, text.size(), stdout);
    if (written != text.size() || (flush && std::fflush(stdout) != 0)) {
        const int error = errno != 0 ? errno : EIO;
        // The rest of the buffer would only fail again on exit.
        std::clearerr(stdout);
        throw StandardOutputFailed(error);
    }
}

void CloseStandardOutput()
{
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0 && !std::ferror(stdout);
    int error = errno;
    const bool closed = std::fclose(stdout) == 0;
    if (error == 0) error = errno;
    // A descriptor closed before the tool started fails to close (EBADF)
    // even when nothing was meant for it: only lost output is an error.
    if (!flushed || (!closed && (anythingWritten || error != EBADF))) {
        throw StandardOutputFailed(error != 0 ? error : EIO);
    }
}

int ReportStandardOutputFailure(const StandardOutputFailed& failure)
{
    if (failure.errorNumber == EPIPE) return closedPipeStatus;
    std::fprintf(stderr, "quelvane: %s\n", failure.what());
    return 1;
}

}  // namespace quelvane::cli
