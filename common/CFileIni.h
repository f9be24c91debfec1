#pragma once

#include <functional>
#include <memory>
#include <string>

class IniDocument;

// Reads and writes one INI file with the profile-string rules of the Windows program, so the
// files stay byte-compatible with it:
//  - files this class creates are UTF-16LE with the byte-order mark FF FE and CR LF line ends;
//    a file in UTF-8 (with or without its byte-order mark) or UTF-16BE is read and written in
//    its own encoding;
//  - section and key names are compared without regard to (ASCII) case; the first matching
//    section, and in it the first matching key, wins;
//  - blanks around names and values are trimmed, a value in matching double or single quotes
//    is read without them, and an empty value counts as missing;
//  - values are read whole (no length limit);
//  - a write adds the section or key when missing and keeps every other byte of the file;
//  - every write replaces the file atomically (a temporary file beside it, flushed, then
//    renamed over it) under a lock per file that all objects of the process share, so neither
//    a crash nor a second object writing the same file loses or half-writes it.
//
// Keys are passed per call; the section is the one last set with SetSection. Getters leave the
// caller's value untouched when the key is missing or empty. Setters return true when the file
// was written. One object is used by one thread at a time; several objects may share a file.
class CFileIni {
public:
    CFileIni();
    virtual ~CFileIni();

    // Binds the file (a pending batch is committed to the file bound so far). A missing file is
    // created holding only the byte-order mark FF FE; an existing file is not touched. Parent
    // folders are not created; a failure is ignored.
    void SetFile(const std::wstring& path);
    // Sets the section every later read and write uses.
    void SetSection(const std::wstring& section);

    const std::wstring& GetFile() const { return filePath; }
    const std::wstring& GetSection() const { return sectionName; }

    // True and the value when the key holds a non-empty value; false and an empty text otherwise.
    bool GetString(const std::wstring& key, std::wstring& value) const;
    // Leading decimal integer of the value (blanks skipped, optional sign, stops at the first
    // non-digit, no digits gives 0, out-of-range values are clamped); unchanged when missing.
    bool GetInt(const std::wstring& key, int& value) const;
    // The integer rule above, then true when the number is greater than 0; unchanged when missing.
    bool GetBool(const std::wstring& key, bool& value) const;
    // The key "TimeThr" as a real number (the C locale's notation, whatever the process's
    // locale); text that is not a number reads as 0. Unchanged when missing.
    bool GetTimeThr(double& value) const;

    // Writes the value (an empty text is written as an empty value, which reads as missing).
    // Values with blanks at either end, or wrapped in quotes, are written in double quotes so
    // they read back unchanged. Section, key or value holding a line break or NUL, and keys
    // holding "=" or starting with "[", are refused (false) since they would corrupt the file.
    bool SetString(const std::wstring& key, const std::wstring& value);
    bool SetInt(const std::wstring& key, int value);   // "%d"
    bool SetBool(const std::wstring& key, bool value); // "1" or "0"
    bool SetTimeThr(double value);                     // "%f" under "TimeThr"

    // Removes the key from the current section (the write without a value). A missing key or
    // file counts as success.
    bool DeleteKey(const std::wstring& key);
    // Removes the current section with all its lines (the write without a key), every section
    // of that name when the file holds several. A missing section or file counts as success.
    bool DeleteSection();

    // Collects the following writes of this object in memory, so that CommitBatch writes them
    // to the file at once: one atomic replacement instead of one per key (saving a history of
    // N entries is 4N + 1 writes). Reads of this object see the collected writes.
    void BeginBatch();
    // Applies the collected writes to the file as it is now and writes it once, atomically;
    // ends the batch. False when the write failed (the file is then unchanged). The destructor
    // commits a batch still open.
    bool CommitBatch();

private:
    struct Batch;
    using Edit = std::function<void(IniDocument&)>;
    enum class IfMissing { Create, Skip };

    bool Apply(IfMissing ifMissing, Edit edit);

    std::wstring filePath;
    std::wstring sectionName;
    std::unique_ptr<Batch> batch;
};
