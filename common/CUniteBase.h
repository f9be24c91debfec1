#pragma once

#include <cstdarg>
#include <mutex>
#include <string>

// Base of the log classes: carries a last-error text and a response text, each set printf
// style (wide format: "%ls" for wide strings). The texts may be read from any thread.
class CUniteBase {
public:
    CUniteBase() = default;
    CUniteBase(const CUniteBase&) = delete;
    CUniteBase& operator=(const CUniteBase&) = delete;
    virtual ~CUniteBase() = default;

    // False when the text cannot be formatted; the last error then says so.
    bool SetLastError(const wchar_t* format, ...);
    std::wstring GetLastError() const;
    void ClearLastError();

    bool SetResponse(const wchar_t* format, ...);
    std::wstring GetResponse() const;
    void ClearResponse();

protected:
    bool SetLastErrorV(const wchar_t* format, va_list args);
    // Stores the text as it is, without formatting.
    void SetLastErrorText(std::wstring text);

private:
    mutable std::mutex textLock;
    std::wstring lastError;
    std::wstring response;
};
