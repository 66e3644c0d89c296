#include "picture/picture_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "picture/jpeg_writer.h"
#include "picture/png_writer.h"
#include "platform/native_file.h"
#include "platform/temporary_files.h"
#include "platform/utf16.h"

namespace quelvane {

namespace {

bool Encode(const RasterView& raster, std::FILE* file, ImageFormat format)
{
    return format == ImageFormat::jpeg ? WriteJpeg(raster, file) : WritePng(raster, file);
}

// A write into a FIFO whose reader has gone raises SIGPIPE, and one past a
// file size limit SIGXFSZ; by default either ends the process, which is the
// host's. While the picture is written both are blocked on this thread, so
// that the write fails instead (EPIPE, EFBIG); signals the writing raised
// are then taken back before the thread's mask is restored. One that was
// already pending before is left for the host.
class WriteSignalsBlocked {
public:
    WriteSignalsBlocked()
    {
        sigemptyset(&signals_);
        sigaddset(&signals_, SIGPIPE);
        sigaddset(&signals_, SIGXFSZ);
        sigset_t pending;
        sigemptyset(&pending);
        ::sigpending(&pending);
        for (const int signal : {SIGPIPE, SIGXFSZ}) {
            if (sigismember(&pending, signal) == 1) sigdelset(&signals_, signal);
        }
        blocked_ = ::pthread_sigmask(SIG_BLOCK, &signals_, &previous_) == 0;
    }
    WriteSignalsBlocked(const WriteSignalsBlocked&) = delete;
    WriteSignalsBlocked& operator=(const WriteSignalsBlocked&) = delete;
    ~WriteSignalsBlocked()
    {
        if (!blocked_) return;
        const timespec noWait{0, 0};
        while (::sigtimedwait(&signals_, nullptr, &noWait) > 0) {
        }
        ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }

private:
    sigset_t signals_;
    sigset_t previous_;
    bool blocked_ = false;
};

// Encodes into `file` and closes it; false when the encoder, a write or the
// close fails.
bool EncodeAndClose(const RasterView& raster, UniqueFile file, ImageFormat format)
{
    const WriteSignalsBlocked blocked;
    const bool written = Encode(raster, file.get(), format) && std::fflush(file.get()) == 0 && !std::ferror(file.get());
    return std::fclose(file.release()) == 0 && written;
}

UniqueFile WrapDescriptor(int fd)
{
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) ::close(fd);
    return UniqueFile(file);
}

// A name of the form ".<base>.<six characters>". The characters need not be
// hard to guess: the file is created with O_EXCL, which neither follows a
// planted symbolic link nor opens a file that already exists.
std::string TemporaryName(const std::string& base)
{
    static std::atomic<uint64_t> calls{0};
    uint64_t mix = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                   (static_cast<uint64_t>(::getpid()) << 32) ^ (calls.fetch_add(1) * 0x9E37'79B9'7F4A'7C15);
    // splitmix64's finaliser spreads the bits of the three sources.
    mix = (mix ^ (mix >> 30)) * 0xBF58'476D'1CE4'E5B9;
    mix = (mix ^ (mix >> 27)) * 0x94D0'49BB'1331'11EB;
    mix ^= mix >> 31;

    // Keep the temporary name well inside the 255 bytes a file name may
    // have, cutting the base only at the start of a UTF-8 character.
    size_t keep = std::min<size_t>(base.size(), 64);
    while (keep > 0 && keep < base.size() && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;

    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string name = "." + base.substr(0, keep) + ".";
    for (int i = 0; i < 6; ++i, mix /= 62) name += alphabet[mix % 62];
    return name;
}

// A new file beside the target that is removed again unless it was renamed
// into place. While it exists it is known to the registry of temporaries in
// progress, so that a tool ended by a signal can remove it too; it is noted
// there before it is created, so no moment is left in which it exists
// unknown.
class TemporaryFile {
public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile()
    {
        if (!path_.empty()) ::unlink(path_.c_str());
        ForgetTemporary(ticket_);
    }

    // Creates the file in `directory` ("" for the working directory, else
    // ending in "/"). Mode 0666 lets the umask and the directory's default
    // ACL give it the permissions of any newly created file.
    bool create(const std::string& directory, const std::string& base)
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string path = directory + TemporaryName(base);
            const int ticket = RememberTemporary(path.c_str());
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
            if (fd >= 0) {
                path_ = std::move(path);
                ticket_ = ticket;
                file_ = WrapDescriptor(fd);
                return file_ != nullptr;
            }
            const int error = errno;
            // Not ours: a name that exists already must never be removed.
            ForgetTemporary(ticket);
            errno = error;
            if (error != EEXIST) return false;
        }
        return false;
    }

    UniqueFile takeFile() { return std::move(file_); }

    bool renameTo(const std::string& target)
    {
        if (::rename(path_.c_str(), target.c_str()) != 0) return false;
        path_.clear();
        ForgetTemporary(ticket_);
        ticket_ = -1;
        return true;
    }

private:
    std::string path_;
    int ticket_ = -1;
    UniqueFile file_;
};

bool WriteThroughTemporary(const RasterView& raster, const std::string& target, ImageFormat format)
{
    const size_t slash = target.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (base.empty()) return false;

    TemporaryFile temporary;
    if (!temporary.create(directory, base)) return false;
    return EncodeAndClose(raster, temporary.takeFile(), format) && temporary.renameTo(target);
}

// Writes to what exists under `target` without replacing it. Opening does
// not wait for a FIFO's reader: one without a reader fails at once.
bool WriteInPlace(const RasterView& raster, const std::string& target, ImageFormat format)
{
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat status {};
    const int flags = ::fcntl(fd, F_GETFL);
    // A regular file put there since the caller looked would be overwritten
    // part-way without truncation: leave it alone.
    if (::fstat(fd, &status) != 0 || S_ISREG(status.st_mode) || S_ISDIR(status.st_mode) || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return false;
    }
    UniqueFile file = WrapDescriptor(fd);
    return file && EncodeAndClose(raster, std::move(file), format);
}

// The file a symbolic link leads to, so that the link itself is kept and its
// target replaced; `name` itself for anything else.
std::string ResolveLink(const std::string& name)
{
    struct stat status {};
    if (::lstat(name.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return name;
    char* resolved = ::realpath(name.c_str(), nullptr);
    if (resolved == nullptr) return name;
    std::string target(resolved);
    std::free(resolved);
    return target;
}

}  // namespace

bool FormatHolds(ImageFormat format, int width, int height)
{
    if (format == ImageFormat::jpeg) return JpegHolds(width, height);
    return width > 0 && height > 0;
}

bool WritePictureFile(const RasterView& raster, std::u16string_view name, ImageFormat format) noexcept
{
    try {
        // Refused before the file system is touched, so nothing is written.
        if (!FormatHolds(format, raster.width, raster.height)) return false;
        const std::optional<std::string> native = Utf16ToUtf8(name);
        if (!native) return false;
        int error = 0;
        return WritePictureFileNamed(raster, *native, format, error);
    } catch (...) {
        return false;
    }
}

bool WritePictureFileNamed(const RasterView& raster, const std::string& name, ImageFormat format,
                           int& systemError) noexcept
{
    systemError = 0;
    try {
        if (!FormatHolds(format, raster.width, raster.height)) return false;
        if (name.empty() || name.find('\0') != std::string::npos) {
            systemError = ENOENT;
            return false;
        }
        const std::string target = ResolveLink(name);
        struct stat status {};
        bool written = false;
        const bool exists = ::stat(target.c_str(), &status) == 0;
        errno = 0;
        if (exists && S_ISDIR(status.st_mode)) {
            errno = EISDIR;
        } else if (exists && !S_ISREG(status.st_mode)) {
            written = WriteInPlace(raster, target, format);
        } else {
            written = WriteThroughTemporary(raster, target, format);
        }
        if (!written) systemError = errno != 0 ? errno : EIO;
        return written;
    } catch (...) {
        systemError = ENOMEM;
        return false;
    }
}

}  // namespace quelvane
