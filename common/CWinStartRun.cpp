/*
 * Creates, deletes and checks one desktop entry per value name in a folder fixed at construction.
 * EntryPath checks the name and builds the path before the file system is touched; DesktopEntry
 * produces the content and reads the program back from it. Failures go through Fail, which
 * replaces lastError, while a success leaves the older text in place. The object has no lock, so
 * threads sharing it must take turns.
 */
#include "common/CWinStartRun.h"

#include "common/AtomicFile.h"
#include "common/DesktopEntry.h"
#include "common/PathHelpers.h"
#include "common/TextHelpers.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {

// A relative XDG_CONFIG_HOME or HOME is ignored, as the result would depend on the current
// directory. Without a usable HOME the folder comes from the user database.
std::wstring DefaultAutostartFolder() {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    if (configHome != nullptr && configHome[0] == '/')
        return Utf8ToWide(configHome) + L"/autostart";
    std::string home;
    if (const char* env = std::getenv("HOME"); env != nullptr && env[0] == '/') {
        home = env;
    } else {
        std::vector<char> buffer(16384);
        passwd entry{};
        passwd* result = nullptr;
        if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result)
            home = result->pw_dir;
    }
    return Utf8ToWide(home) + L"/.config/autostart";
}

} // namespace

CWinStartRun::CWinStartRun() : folder(DefaultAutostartFolder()) {}

CWinStartRun::CWinStartRun(std::wstring autostartFolder) : folder(std::move(autostartFolder)) {}

// Error 13 on "demo" during removal gives "Err:13,demo,CWinStartRun::RemoveAutoRun".
void CWinStartRun::Fail(int error, const std::wstring& subject, const char* operation) {
    std::string narrow;
    WideToOem(subject, narrow);
    lastError = "Err:" + std::to_string(error) + "," + narrow + "," + operation;
}

bool CWinStartRun::EntryPath(const std::wstring& valueName, std::wstring& path) const {
    // A slash would lead out of the folder, and a NUL would cut the path short as a C string. The
    // explicit length 3 keeps the NUL in the searched set.
    if (valueName.empty() || valueName == L"." || valueName == L".." ||
        valueName.find_first_of(std::wstring_view(L"/\n\0", 3)) != std::wstring::npos)
        return false;
    path = folder + L"/" + valueName + L".desktop";
    return true;
}

bool CWinStartRun::SetAutoRun(const std::wstring& valueName, const std::wstring& programPath) {
    std::wstring path;
    if (!EntryPath(valueName, path) || programPath.empty()) {
        Fail(EINVAL, valueName, "CWinStartRun::SetAutoRun");
        return false;
    }
    if (const int error = MakeDirectories(folder); error != 0) {
        Fail(error, folder, "CWinStartRun::SetAutoRun");
        return false;
    }
    if (!WriteFileAtomically(ToFsPath(path), DesktopEntry::Format(valueName, programPath))) {
        Fail(errno, valueName, "CWinStartRun::SetAutoRun");
        return false;
    }
    return true;
}

bool CWinStartRun::RemoveAutoRun(const std::wstring& valueName) {
    // Tested before EntryPath, which would refuse the empty name.
    if (valueName.empty())
        return true;
    std::wstring path;
    if (!EntryPath(valueName, path)) {
        Fail(EINVAL, valueName, "CWinStartRun::RemoveAutoRun");
        return false;
    }
    if (::unlink(ToFsPath(path).c_str()) != 0 && errno != ENOENT) {
        Fail(errno, valueName, "CWinStartRun::RemoveAutoRun");
        return false;
    }
    return true;
}

bool CWinStartRun::IsAutoRun(const std::wstring& valueName, const std::wstring& programPath) {
    std::wstring path;
    if (!EntryPath(valueName, path)) {
        Fail(EINVAL, valueName, "CWinStartRun::IsAutoRun");
        return false;
    }
    std::string content;
    switch (ReadWholeFile(ToFsPath(path), content)) {
    // A missing entry is a plain "no", so lastError is not touched.
    case ReadResult::Missing:
        return false;
    case ReadResult::Failed:
        Fail(errno, valueName, "CWinStartRun::IsAutoRun");
        return false;
    case ReadResult::Ok:
        break;
    }
    const auto program = DesktopEntry::ProgramOf(content);
    return program && !programPath.empty() && *program == programPath;
}
