#pragma once

#include "common/CUniteBase.h"

#include <mutex>
#include <string>

// Pending log text and the append to a log file. Every operation takes the object's lock, so
// texts of several threads never interleave inside the file.
//
// File encoding: the text is written as UTF-8, and each line break as CR LF, as the Windows
// program's text-mode files have them (a CR LF already in the text is kept as it is).
class CLogFile : public CUniteBase {
public:
    // Formats (wide printf style) and appends the result to the pending text. False when the
    // text cannot be formatted; the scratch text then says so.
    bool addInfo(const wchar_t* format, ...);
    // Formats into the scratch text only.
    bool addInfoTemp(const wchar_t* format, ...);
    // Appends the text to the file (created when missing). False, with the last error set, when
    // the path is empty or the file cannot be opened, written or closed.
    bool AppendToFile(const std::wstring& path, const std::wstring& text);

    std::wstring GetPending() const;
    std::wstring GetScratch() const;
    // Returns the pending text and empties it.
    std::wstring TakePending();
    // Empties the pending and the scratch text.
    void Clear();

private:
    bool Format(std::wstring& out, const wchar_t* format, va_list args);
    // What addInfo and addInfoTemp share: formats under the lock and, when that worked, appends
    // the text to `target` or replaces it.
    bool FormatInto(std::wstring& target, bool append, const wchar_t* format, va_list args);

    mutable std::mutex lock;
    std::wstring pending;
    std::wstring scratch;
};
