/*
 * Reads a whole file into a string, and replaces a file by filling a temporary neighbour and
 * renaming it into place. The write path resolves links first, because the folder of the final
 * target decides where the temporary goes. Each later step runs only if the ones before it
 * succeeded, except the close, and a failure removes the temporary.
 */
#include "common/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// Closes a POSIX file descriptor on scope exit.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd >= 0)
            ::close(fd);
    }
    int get() const { return fd; }
    // Closes now and reports whether the close succeeded.
    bool close() {
        // The member is cleared first, so the destructor cannot close the same number again after
        // another open has reused it.
        const int closing = fd;
        fd = -1;
        return ::close(closing) == 0;
    }

private:
    int fd;
};

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write may take only part of the bytes: if 4 of 10 are taken, the next round offers the
        // other 6.
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// Opens a new, unused file beside the target; the mode 0666 lets the umask decide.
int CreateTemporary(const std::filesystem::path& target, std::filesystem::path& temporary) {
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path folder = target.parent_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The process id separates processes and the counter separates calls within one: "a.ini"
        // in process 42 first gives ".a.ini.tmp42-0".
        std::string name(1, '.');
        name.append(target.filename().string())
            .append(".tmp")
            .append(std::to_string(::getpid()))
            .append("-")
            .append(std::to_string(counter++));
        temporary = folder.empty() ? std::filesystem::path(name) : folder / name;
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name already taken is worth another try; other errors go straight to the caller.
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

ReadResult ReadWholeFile(const std::filesystem::path& path, std::string& bytes, size_t maxBytes) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Failed;
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return ReadResult::Failed;
        }
        if (got == 0)
            break;
        // Subtracting avoids the overflow a sum could have with a huge limit. With a limit of 100
        // and 60 bytes held, a read of 41 fails.
        if (static_cast<size_t>(got) > maxBytes - content.size())
            return ReadResult::Failed;
        content.append(buffer, static_cast<size_t>(got));
    }
    // The caller's string changes only on success.
    bytes = std::move(content);
    return ReadResult::Ok;
}

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes) {
    // Follows symbolic links (also dangling ones) so the link stays and its target is written.
    std::filesystem::path target = path;
    std::error_code error;
    // The hop limit ends a circle of links.
    for (int hops = 0; hops < 40 && std::filesystem::is_symlink(target, error); ++hops) {
        const std::filesystem::path next = std::filesystem::read_symlink(target, error);
        if (error)
            break;
        // A relative link counts from the folder that holds the link.
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    struct stat old {};
    const bool existed = ::stat(target.c_str(), &old) == 0;

    std::filesystem::path temporary;
    FileDescriptor fd(CreateTemporary(target, temporary));
    if (fd.get() < 0)
        return false;
    bool ok = WriteAll(fd.get(), bytes);
    // The umask may have removed bits at creation, so the old mode is set explicitly.
    if (ok && existed)
        ok = ::fchmod(fd.get(), old.st_mode & 07777) == 0;
    if (ok)
        ok = ::fdatasync(fd.get()) == 0;
    ok = fd.close() && ok;
    if (ok)
        ok = ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        // The unlink may change errno, so it is saved and restored around it.
        const int error = errno;
        ::unlink(temporary.c_str());
        errno = error;
    }
    return ok;
}
