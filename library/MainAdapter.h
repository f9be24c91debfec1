#pragma once
// The recordings list: the model of the entries (newest first) with their play mark. It needs
// no view (RecordingListView shows it) and stores nothing itself: whoever keeps the history saves
// it when EntriesChanged comes. What plays is decided by the recording flow, which sets the
// mark. UI thread only.
#include "library/RecordingEntry.h"

#include <QAbstractListModel>
#include <vector>

class MainAdapter : public QAbstractListModel {
    Q_OBJECT
public:
    // What the rows show besides the name (Qt::DisplayRole, also the tip).
    enum Role {
        DurationRole = Qt::UserRole + 1, // "%02d:%02d:%02d"
        SizeTextRole,                    // "%.2fM"
        DateRole,                        // when the entry was added
        PlayingRole,                     // true for the entry marked as playing
        PathRole,                        // the full path
    };

    explicit MainAdapter(QObject* parent = nullptr);

    // Replaces every entry (newest first); no entry is marked as playing.
    void SetEntries(std::vector<RecordingEntry> entries);
    // Every entry, newest first.
    const std::vector<RecordingEntry>& Entries() const { return items_; }
    void AddRecording(const QString& path, const QString& durationText, const QString& sizeText,
                      const QString& dateText);
    void RemoveEntry(int index);
    // Entry `index` now names the file `newName` (file name only) in its folder.
    void SetEntryName(int index, const QString& newName);

    int Count() const { return static_cast<int>(items_.size()); }
    bool IsValidIndex(int index) const { return index >= 0 && index < Count(); }
    // The index of the first entry for the file `path`, -1 when the list has none. Actions
    // that wait for an answer look their entry up again by it: rows move while a prompt is
    // open (a recording's part is listed at the top).
    int IndexOfPath(const QString& path) const;
    // A copy of entry `index`; an empty entry when there is none.
    RecordingEntry EntryAt(int index) const;
    bool PlayFlag(int index) const { return IsValidIndex(index) && index == playing_; }
    // Index of the entry whose play button shows the stop look, -1 when none.
    int Playing() const { return playing_; }

    // Marks entry `index` as the one playing (its play button shows the stop look); -1 marks
    // none. The mark moves with its entry when entries are added or removed above it.
    void SetPlaying(int index);

    // QAbstractListModel. The names are editable in the view; the typed name is the view's to
    // report, the model changes only through the calls above.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // The entries or a play mark changed.
    void DataChanged();
    // An entry was added, removed or renamed (not sent for SetEntries or the play mark).
    void EntriesChanged();

private:
    // Repaints one entry's row.
    void RowChanged(int index);

    std::vector<RecordingEntry> items_;
    int playing_ = -1;
};
