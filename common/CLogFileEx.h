#pragma once

#include "common/CLogFile.h"
#include "common/CUniteBase.h"

#include <atomic>
#include <mutex>
#include <string>

// Writes dated records to one log file. A record reads
//   [Date 20240131#08-05-09]<CR LF><message><CR LF>
// (local time; "Error,GetDateTime" when the local time cannot be had). Records are written
// only after EnableLog; several threads may write, and their records never interleave.
class CLogFileEx : public CUniteBase {
public:
    // Binds the log to folder/name, creating the missing folders. An empty folder uses the name
    // as the path. False, with the last error set and all three paths empty, on an empty name or
    // when the folders cannot be created.
    bool SetLogFile(const std::wstring& folder, const std::wstring& name);
    void EnableLog();
    // Empties the file (creating it when missing); true when it could be opened.
    bool ClearLogFile();
    // Formats the message (wide printf style: "%ls" for wide strings) and appends one record.
    // True also when logging is not enabled (nothing is written then).
    bool WriteLog(const wchar_t* format, ...);

    std::wstring GetFileName() const;
    std::wstring GetFolder() const;
    std::wstring GetFullPath() const;

private:
    mutable std::mutex lock;
    CLogFile logFile;
    std::wstring fileName;
    std::wstring folder;
    std::wstring fullPath;
    std::atomic<bool> enabled{false};
};
