#pragma once
// A temporary folder removed with everything in it when the owner goes away.
#include <filesystem>
#include <string>

namespace testsupport {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string Str() const { return path_.string(); }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Points XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_MUSIC_DIR at folders under `root`, so the
// program's files of one test never meet another test's.
void UsePrivateXdgFolders(const std::filesystem::path& root);

// Points XDG_RUNTIME_DIR at a private folder "runtime" under `root` (mode 0700), so the
// program's single-instance socket of one test never meets another test's.
void UsePrivateRuntimeDir(const std::filesystem::path& root);

} // namespace testsupport
