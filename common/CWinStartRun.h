#pragma once

#include <string>

// Starting the program with the user's desktop session: an XDG autostart entry
// "<value name>.desktop" in $XDG_CONFIG_HOME/autostart (~/.config/autostart by default) whose
// Exec is the full program path, without arguments.
//
// Failures are reported by false; LastError then holds a text in the locale's character set:
// "Err:%d,%s,%s" with the errno, the folder or value name, and the operation.
class CWinStartRun {
public:
    // Uses the autostart folder of the environment at construction.
    CWinStartRun();
    explicit CWinStartRun(std::wstring autostartFolder);

    // Writes the entry (atomically), creating the folder when missing.
    bool SetAutoRun(const std::wstring& valueName, const std::wstring& programPath);
    // Deletes the entry; a missing entry or an empty name counts as success.
    bool RemoveAutoRun(const std::wstring& valueName);
    // True when an enabled entry of that name starts exactly this path (paths compare exactly,
    // as file names do here).
    bool IsAutoRun(const std::wstring& valueName, const std::wstring& programPath);

    const std::wstring& GetFolder() const { return folder; }
    const std::string& GetLastError() const { return lastError; }

private:
    // The entry's path; false (EINVAL) for a name that is not a plain file name.
    bool EntryPath(const std::wstring& valueName, std::wstring& path) const;
    void Fail(int error, const std::wstring& subject, const char* operation);

    std::wstring folder;
    std::string lastError;
};
