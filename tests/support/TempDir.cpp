/*
 * Makes a uniquely named folder that its owner deletes, and points XDG variables at folders below
 * a given root. Those variables hold for the whole process and are not restored here, so set them
 * before the code that reads them runs.
 */
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace testsupport {

TempDir::TempDir() {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    std::string pattern =
        ((ec ? std::filesystem::path("/tmp") : base) / "sonaverk-test.XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable buffer with a closing
    // null.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) != nullptr) {
        path_ = buf.data();
    }
}

TempDir::~TempDir() {
    if (!path_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
}

void UsePrivateXdgFolders(const std::filesystem::path& root) {
    const auto data = root / "data";
    const auto config = root / "config";
    const auto music = root / "music";
    std::error_code ec;
    std::filesystem::create_directories(data, ec);
    std::filesystem::create_directories(config, ec);
    std::filesystem::create_directories(music, ec);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_MUSIC_DIR", music.c_str(), 1);
}

void UsePrivateRuntimeDir(const std::filesystem::path& root) {
    const auto runtime = root / "runtime";
    std::error_code ec;
    std::filesystem::create_directories(runtime, ec);
    // The mode of a newly created folder depends on the umask; chmod sets 0700 regardless.
    chmod(runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}

} // namespace testsupport
