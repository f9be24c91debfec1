#pragma once
// A small file system of the test's own, to fill: scripts/test-env.sh mounts a few small tmpfs
// under $SONAVERK_TEST_TMPFS_POOL (when mounting is allowed, as root), and each SmallDisk claims
// one that no other running test holds, emptied, for as long as it lives. Two tests that fill
// a disk at the same time never fill each other's.
#include <filesystem>
#include <string>

namespace testsupport {

class SmallDisk {
public:
    SmallDisk();
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // False without a pool (not root, or outside scripts/test-env.sh); Why() says so.
    bool Available() const { return lock_ >= 0; }
    const std::string& Why() const { return why_; }
    // The claimed file system's root, empty when claimed.
    const std::filesystem::path& Path() const { return path_; }

private:
    bool Claim(const std::filesystem::path& disk, bool wait);

    int lock_ = -1;
    std::filesystem::path path_;
    std::string why_;
};

} // namespace testsupport
