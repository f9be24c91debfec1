#pragma once
// Reads and writes the recordings history file ("history.ini"): section "size" holds the number
// of entries, sections "0", "1", ... one entry each, newest first, with the keys "name" (full
// path), "time", "size" and "data".
#include "library/RecordingEntry.h"

#include <QString>
#include <vector>

class HistoryStore {
public:
    explicit HistoryStore(QString filePath = QString());

    void SetFilePath(const QString& filePath) { filePath_ = filePath; }
    const QString& FilePath() const { return filePath_; }

    // The entries in file order. A missing file is created empty; a missing or non-numeric
    // "size" gives no entries; a missing key gives an empty text. The file is read once.
    std::vector<RecordingEntry> Load() const;

    // Writes every key in one batch of the INI writer, which replaces the file with one atomic
    // write, so that a crash at any moment leaves either the old or the new history, never a
    // mix (key by key, the file would be rewritten and synced four times per entry: seconds for
    // a few hundred entries, after every recording). Sections beyond the new count are removed.
    // Entries whose texts hold a line break cannot be stored in the format and are left out.
    bool Save(const std::vector<RecordingEntry>& entries) const;

private:
    QString filePath_;
};
