// Saving must not end the host's process through a signal: a FIFO whose
// reader goes away raises SIGPIPE on the next write, a file size limit
// raises SIGXFSZ, and by default both end the process. Each call runs in a
// child process with the signals at their default action, as in a host
// that never touched them.
#include "quelvane.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <poll.h>

#include "reliability_support.h"

namespace quelvane {
namespace {

using namespace testing;

struct ChildEnd {
    bool exited = false;
    int status = -1;
    int signal = 0;
};

template <class Body>
ChildEnd InChild(Body body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGPIPE, SIG_DFL);
        ::signal(SIGXFSZ, SIG_DFL);
        ::_exit(body());
    }
    int status = 0;
    ChildEnd end;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return end;
    end.exited = WIFEXITED(status);
    end.status = end.exited ? WEXITSTATUS(status) : -1;
    end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return end;
}

// The reader takes the first bytes of the picture and leaves while the
// rest is being written. The write then fails, the picture goes to the
// fallback name, and the call returns 0.
TEST(SaveSignals, AFifoWhoseReaderLeavesIsAFailedSave)
{
    const Scratch scratch;
    const fs::path fifo = scratch / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path input = scratch / "song.mp3";
    fs::copy_file(Fixture("noise44_lp16.mp3"), input);

    // Held open for reading and writing, the FIFO has a reader before the
    // call opens it; shrunk to a page, it cannot take the whole picture.
    const int reader = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_GE(::fcntl(reader, F_SETPIPE_SZ, 4096), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child's copy would keep a reader there for good.
        ::close(reader);
        ::signal(SIGPIPE, SIG_DFL);
        ::_exit(DarwFreqPicture(U16(input).c_str(), U16(fifo).c_str(), 0, 0));
    }
    pollfd ready{reader, POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, 60'000), 1);
    char start[16];
    EXPECT_EQ(::read(reader, start, sizeof start), ssize_t(sizeof start));
    EXPECT_EQ(std::string(start, 3), "\xFF\xD8\xFF");
    ::close(reader);

    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_FALSE(WIFSIGNALED(status)) << "the call ended the process with signal " << WTERMSIG(status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    struct stat info {};
    ASSERT_EQ(::stat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the FIFO was replaced";
    EXPECT_EQ(scratch.entries(), (std::set<std::string>{"pipe", "song.mp3", "song.jpg"}));
}

// No picture fits under a limit of 1,000 bytes: neither name gets one, and
// no temporary file is left behind.
TEST(SaveSignals, AFileSizeLimitIsAFailedSave)
{
    const Scratch scratch;
    const fs::path input = scratch / "song.mp3";
    fs::copy_file(Fixture("noise44_lp16.mp3"), input);
    const ChildEnd end = InChild([&] {
        const rlimit limit{1000, RLIM_INFINITY};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 99;
        return DarwFreqPicture(U16(input).c_str(), U16(scratch / "picture.jpg").c_str(), 0, 0);
    });
    EXPECT_EQ(end.signal, 0) << "the call ended the process with signal " << end.signal;
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(scratch.entries(), std::set<std::string>{"song.mp3"});
}

// A SIGPIPE the host had blocked and pending before the call is still
// pending after it: only the signals the save itself raised are taken back.
TEST(SaveSignals, AHostsPendingSignalIsLeftAlone)
{
    const Scratch scratch;
    const fs::path input = scratch / "song.mp3";
    fs::copy_file(Fixture("noise44_lp16.mp3"), input);
    const ChildEnd end = InChild([&] {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        ::raise(SIGPIPE);
        const int32_t result = DarwFreqPicture(U16(input).c_str(), U16(scratch / "picture.jpg").c_str(), 0, 0);
        sigset_t pending;
        ::sigpending(&pending);
        return result == 0 && sigismember(&pending, SIGPIPE) == 1 ? 0 : 1;
    });
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.status, 0);
}

}  // namespace
}  // namespace quelvane
