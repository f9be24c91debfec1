#include "tests/support/SmallDisk.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace testsupport {

SmallDisk::SmallDisk() {
    const char* pool = std::getenv("SONAVERK_TEST_TMPFS_POOL");
    if (pool == nullptr || *pool == '\0') {
        why_ = "SONAVERK_TEST_TMPFS_POOL is not set (run inside scripts/test-env.sh as root)";
        return;
    }
    std::vector<std::filesystem::path> disks;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(pool, error)) {
        if (entry.is_directory()) {
            disks.push_back(entry.path());
        }
    }
    if (disks.empty()) {
        why_ = std::string("no small file system under ") + pool;
        return;
    }
    std::sort(disks.begin(), disks.end());
    for (const auto& disk : disks) {
        if (Claim(disk, false)) {
            return;
        }
    }
    // Every one is held: wait for the first rather than share it.
    if (!Claim(disks.front(), true)) {
        why_ = "could not claim " + disks.front().string();
    }
}

SmallDisk::~SmallDisk() {
    if (lock_ < 0) {
        return;
    }
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(path_, ignored)) {
        std::filesystem::remove_all(entry.path(), ignored);
    }
    close(lock_); // gives the claim up
}

bool SmallDisk::Claim(const std::filesystem::path& disk, bool wait) {
    // The claim is a lock on a file beside the mount point: the kernel lets it go when the
    // process ends, however it ends, and no child process inherits it.
    const std::string lockFile = disk.string() + ".lock";
    const int fd = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    if (flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
        close(fd);
        return false;
    }
    // Whatever an earlier test left behind (one that crashed) goes first.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(disk, ignored)) {
        std::filesystem::remove_all(entry.path(), ignored);
    }
    lock_ = fd;
    path_ = disk;
    return true;
}

} // namespace testsupport
