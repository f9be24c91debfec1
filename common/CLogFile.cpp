/*
 * Collects formatted log text in memory and appends text to a file as UTF-8. addInfo adds to the
 * pending text, TakePending hands it over and empties it, and AppendToFile writes what its caller
 * passes, not the pending text. One mutex guards both texts and the append. It is not recursive,
 * so code holding it must not call a method that locks it again.
 */
#include "common/CLogFile.h"

#include "common/PathHelpers.h"
#include "common/TextHelpers.h"
#include "common/WideFormat.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// UTF-8 with CR LF line breaks.
std::string EncodeForFile(const std::wstring& text) {
    std::wstring withCrLf;
    withCrLf.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        // A line feed gets a carriage return only when none stands before it: "a\nb\r\n" becomes
        // "a\r\nb\r\n".
        if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r'))
            withCrLf += L'\r';
        withCrLf += text[i];
    }
    return WideToUtf8(withCrLf);
}

} // namespace

// The caller must hold the lock, since a failure overwrites the scratch text.
bool CLogFile::Format(std::wstring& out, const wchar_t* format, va_list args) {
    if (FormatWide(out, format, args))
        return true;
    scratch = L"Err:_vsctprintf,CLogFile::addInfo";
    return false;
}

bool CLogFile::FormatInto(std::wstring& target, bool append, const wchar_t* format, va_list args) {
    const std::lock_guard<std::mutex> guard(lock);
    // Formatting into a local first means that a failure leaves the pending text as it was.
    std::wstring text;
    if (!Format(text, format, args))
        return false;
    if (append)
        target += text;
    else
        target = std::move(text);
    return true;
}

bool CLogFile::addInfo(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    const bool ok = FormatInto(pending, true, format, args);
    va_end(args);
    return ok;
}

bool CLogFile::addInfoTemp(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    const bool ok = FormatInto(scratch, false, format, args);
    va_end(args);
    return ok;
}

bool CLogFile::AppendToFile(const std::wstring& path, const std::wstring& text) {
    const std::lock_guard<std::mutex> guard(lock);
    if (path.empty()) {
        SetLastErrorText(L"文件名称不能为空!");
        return false;
    }
    const int fd = ::open(ToFsPath(path).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        SetLastErrorText(L"错误，日志文件不能被打开");
        return false;
    }
    const std::string bytes = EncodeForFile(text);
    std::string_view rest = bytes;
    bool written = true;
    // write may take only part of the bytes, so the view shrinks by the accepted count until it is
    // empty. An interrupted call is repeated; a count of 0 ends the loop as a failure, which keeps
    // it from spinning.
    while (!rest.empty()) {
        const ssize_t count = ::write(fd, rest.data(), rest.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            written = false;
            break;
        }
        rest.remove_prefix(static_cast<size_t>(count));
    }
    // Closed before the results are judged, so a failed write releases the descriptor too.
    const bool closed = ::close(fd) == 0;
    if (!written) {
        SetLastError(L"错误，日志文件(%ls)写入失败", path.c_str());
        return false;
    }
    if (!closed) {
        SetLastError(L"错误，不能关闭日志文件(%ls)", path.c_str());
        return false;
    }
    return true;
}

std::wstring CLogFile::GetPending() const {
    const std::lock_guard<std::mutex> guard(lock);
    return pending;
}

std::wstring CLogFile::GetScratch() const {
    const std::lock_guard<std::mutex> guard(lock);
    return scratch;
}

std::wstring CLogFile::TakePending() {
    const std::lock_guard<std::mutex> guard(lock);
    std::wstring taken;
    taken.swap(pending);
    return taken;
}

void CLogFile::Clear() {
    const std::lock_guard<std::mutex> guard(lock);
    pending.clear();
    scratch.clear();
}
