/*
 * Keeps two texts behind one mutex and fills them through FormatWide. The printf-style setters
 * format into a local string with the mutex free, and it is taken only to move the result in. The
 * getters return copies made under it, so a caller's text stays valid when another thread replaces
 * the original.
 */
#include "common/CUniteBase.h"

#include "common/WideFormat.h"

bool CUniteBase::SetLastError(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    const bool ok = SetLastErrorV(format, args);
    va_end(args);
    return ok;
}

bool CUniteBase::SetLastErrorV(const wchar_t* format, va_list args) {
    std::wstring text;
    if (!FormatWide(text, format, args)) {
        SetLastErrorText(L"Err:_vsctprintf,CUniteBase::setLastError");
        return false;
    }
    SetLastErrorText(std::move(text));
    return true;
}

void CUniteBase::SetLastErrorText(std::wstring text) {
    const std::lock_guard<std::mutex> guard(textLock);
    lastError = std::move(text);
}

std::wstring CUniteBase::GetLastError() const {
    const std::lock_guard<std::mutex> guard(textLock);
    return lastError;
}

void CUniteBase::ClearLastError() {
    const std::lock_guard<std::mutex> guard(textLock);
    lastError.clear();
}

bool CUniteBase::SetResponse(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    std::wstring text;
    const bool ok = FormatWide(text, format, args);
    va_end(args);
    if (!ok) {
        // Must run before the mutex is taken below, because SetLastErrorText locks it itself. The
        // earlier response is kept.
        SetLastErrorText(L"Err:_vsctprintf,CUniteBase::setResponse");
        return false;
    }
    const std::lock_guard<std::mutex> guard(textLock);
    response = std::move(text);
    return true;
}

std::wstring CUniteBase::GetResponse() const {
    const std::lock_guard<std::mutex> guard(textLock);
    return response;
}

void CUniteBase::ClearResponse() {
    const std::lock_guard<std::mutex> guard(textLock);
    response.clear();
}
