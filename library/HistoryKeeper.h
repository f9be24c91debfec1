#pragma once
// Keeps the recordings list in the history file: loads it into the list, and writes the file
// again whenever the list's entries change (an entry added, removed or renamed) and when asked
// (at the end of the session). The list itself stores nothing. UI thread only.
#include "library/HistoryStore.h"

#include <QObject>

class MainAdapter;

class HistoryKeeper : public QObject {
    Q_OBJECT
public:
    // `list` must outlive the keeper.
    HistoryKeeper(MainAdapter& list, const QString& filePath, QObject* parent = nullptr);

    // Replaces the list's entries by those of the file.
    void Load();
    // Writes the list's entries to the file; false when the file could not be written.
    bool Save() const;

private:
    MainAdapter& list_;
    HistoryStore store_;
};
