#include "audio_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quelvane::cli {

bool OpenAudioInput(const InputFile& input, FrameSource& source)
{
    if (input.standardInput) return source.open(OpenStandardInput());
    return source.open(input.path);
}

std::string OpenFailure(const InputFile& input)
{
    if (input.standardInput) return "cannot read standard input";
    // The library only says that it could not open the file; the system's
    // own reason is more use to the user.
    const int fd = ::open(input.path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return "cannot open: " + SystemReason(errno);
    struct stat status {};
    const bool folder = ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
    ::close(fd);
    return folder ? "cannot open: " + SystemReason(EISDIR) : "cannot open";
}

}  // namespace quelvane::cli
