/*
 * Measures free space through std::filesystem, reporting failure as a full disk.
 */
#include "engine/DiskSpace.h"

#include "common/TextHelpers.h"

#include <filesystem>
#include <system_error>

namespace {
// About 10 MiB.
constexpr double kFullBelowGiB = 0.01;
}

bool DiskNearlyFull(const std::wstring& path) {
    std::filesystem::path folder = std::filesystem::path(WideToUtf8(path)).parent_path();
    // A bare file name has no parent, so the current folder is measured.
    if (folder.empty()) {
        folder = ".";
    }
    std::error_code error;
    const std::filesystem::space_info info = std::filesystem::space(folder, error);
    // Unchecked, -1 would read as enormous free space.
    if (error || info.available == static_cast<std::uintmax_t>(-1)) {
        return true;
    }
    const double gib = static_cast<double>(info.available) / (1024.0 * 1024.0 * 1024.0);
    return gib < kFullBelowGiB;
}
