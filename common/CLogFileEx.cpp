/*
 * Binds a log path and appends time-stamped records to it through an inner CLogFile. SetLogFile
 * must have succeeded and EnableLog been called before WriteLog puts anything in a file; with
 * logging enabled but no path bound, WriteLog returns false. This object's lock is taken first,
 * then the inner log's, then the one around the error text. Errors of the inner log are copied
 * into this object's last error, where callers can read them.
 */
#include "common/CLogFileEx.h"

#include "common/PathHelpers.h"
#include "common/WideFormat.h"

#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

// "%Y%m%d#%H-%M-%S" of the local time.
std::wstring DateTimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[64];
    // The fixed text stands in for the date when any of the three steps fails. A result such as
    // 20240131#08-05-09 takes 17 characters of the buffer.
    if (now == static_cast<std::time_t>(-1) || localtime_r(&now, &local) == nullptr ||
        std::strftime(text, sizeof text, "%Y%m%d#%H-%M-%S", &local) == 0)
        return L"Error,GetDateTime";
    return std::wstring(text, text + std::char_traits<char>::length(text));
}

} // namespace

bool CLogFileEx::SetLogFile(const std::wstring& newFolder, const std::wstring& name) {
    const std::lock_guard<std::mutex> guard(lock);
    // Clearing first means that a failed call also drops the earlier binding.
    fileName.clear();
    folder.clear();
    fullPath.clear();
    if (name.empty()) {
        SetLastErrorText(L"Error:日志文件名称不能为空!");
        return false;
    }
    if (newFolder.empty()) {
        fullPath = fileName = name;
        return true;
    }
    if (MakeDirectories(newFolder) != 0) {
        SetLastError(L"Error:创建日志文件夹失败!%ls", newFolder.c_str());
        return false;
    }
    std::wstring withSeparator = newFolder;
    if (withSeparator.back() != L'/')
        withSeparator += L'/';
    ToNativeSeparators(withSeparator);
    folder = withSeparator;
    fileName = name;
    fullPath = folder + fileName;
    return true;
}

void CLogFileEx::EnableLog() {
    enabled = true;
}

bool CLogFileEx::ClearLogFile() {
    const std::lock_guard<std::mutex> guard(lock);
    if (fullPath.empty())
        return false;
    const int fd =
        ::open(ToFsPath(fullPath).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool CLogFileEx::WriteLog(const wchar_t* format, ...) {
    const std::lock_guard<std::mutex> guard(lock);
    va_list args;
    va_start(args, format);
    std::wstring message;
    const bool formatted = FormatWide(message, format, args);
    va_end(args);
    if (!formatted) {
        SetLastErrorText(L"Err:_vsctprintf,CLogFileEx::WriteLog");
        return false;
    }
    // Tested after formatting, so a message that cannot be formatted is reported even while
    // logging is off.
    if (!enabled)
        return true;
    // The message goes in as an argument, never as a format: a "%" in it is text.
    if (!logFile.addInfo(L"[Date %ls]\n%ls\n", DateTimeText().c_str(), message.c_str())) {
        SetLastErrorText(logFile.GetScratch());
        return false;
    }
    // The pending text is emptied before the write, so a record that fails to reach the file is
    // not repeated with the next one.
    const std::wstring record = logFile.TakePending();
    if (!logFile.AppendToFile(fullPath, record)) {
        SetLastErrorText(logFile.GetLastError());
        return false;
    }
    return true;
}

std::wstring CLogFileEx::GetFileName() const {
    const std::lock_guard<std::mutex> guard(lock);
    return fileName;
}

std::wstring CLogFileEx::GetFolder() const {
    const std::lock_guard<std::mutex> guard(lock);
    return folder;
}

std::wstring CLogFileEx::GetFullPath() const {
    const std::lock_guard<std::mutex> guard(lock);
    return fullPath;
}
