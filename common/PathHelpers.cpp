/*
 * Finds the running program's path, creates folders and converts paths between wide text and
 * file-system form. The conversions rest on the UTF-8 functions of TextHelpers.
 */
#include "common/PathHelpers.h"

#include "common/TextHelpers.h"

#include <cerrno>
#include <system_error>
#include <unistd.h>
#include <vector>

bool GetModulePath(std::wstring& path) {
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length <= 0)
            return false;
        // readlink cuts a long target silently and adds no NUL. A completely filled buffer may
        // therefore hold a shortened path, so it is doubled, 256 to 512 and so on, until room is
        // left over.
        if (static_cast<size_t>(length) < buffer.size()) {
            path = Utf8ToWide(std::string_view(buffer.data(), static_cast<size_t>(length)));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

int MakeDirectories(const std::wstring& path) {
    if (path.empty())
        return ENOENT;
    const std::filesystem::path fsPath = ToFsPath(path);
    std::error_code error;
    if (std::filesystem::is_directory(fsPath, error))
        return 0;
    std::filesystem::create_directories(fsPath, error);
    if (!error)
        return 0;
    // Another process may have created it meanwhile.
    std::error_code again;
    // A separate error code keeps the creation error intact for the return value.
    if (std::filesystem::is_directory(fsPath, again))
        return 0;
    return error.value() != 0 ? error.value() : EIO;
}

void ToNativeSeparators(std::wstring& path) {
    constexpr wchar_t separator = std::filesystem::path::preferred_separator;
    for (wchar_t& c : path) {
        if (c == L'/')
            c = separator;
    }
}

std::filesystem::path ToFsPath(const std::wstring& path) {
    return std::filesystem::path(WideToUtf8(path));
}

std::wstring FromFsPath(const std::filesystem::path& path) {
    return Utf8ToWide(path.native());
}
