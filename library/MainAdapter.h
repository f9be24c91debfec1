#pragma once
// The recordings list: the model of the entries (newest first) with their play mark. It stores
// nothing itself: whoever keeps the history saves it when EntriesChanged comes. Its view paints the
// rows through a RecordingDelegate (no widgets per entry); a click on a row's button becomes a call
// of the owner's IListItemClickListener, which alone decides what plays and sets the play mark. UI
// thread only.
#include "library/IListItemClickListener.h"
#include "library/RecordingEntry.h"

#include <QAbstractListModel>
#include <QPointer>
#include <vector>

class QListView;
class RecordingDelegate;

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

    // Attaches itself to `listPanel` (may be null: the list then has no rows on screen).
    explicit MainAdapter(QListView* listPanel, QObject* parent = nullptr);
    ~MainAdapter() override;

    void SetListener(IListItemClickListener* listener) { listener_ = listener; }

    // Replaces every entry (newest first); no entry is marked as playing.
    void SetEntries(std::vector<RecordingEntry> entries);
    // Every entry, newest first.
    const std::vector<RecordingEntry>& Entries() const { return items_; }
    void AddRecording(const QString& path, const QString& durationText, const QString& sizeText,
                      const QString& dateText);
    void RemoveEntry(int index);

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

    // The three row actions, each asked of the listener. What plays is the listener's to
    // decide: it sets the play mark through SetPlaying.
    void TogglePlay(int index);
    void RequestRemove(int index);
    void RenameEntry(int index, const QString& typed);
    // Marks entry `index` as the one playing (its play button shows the stop look); -1 marks
    // none. The mark moves with its entry when entries are added or removed above it.
    void SetPlaying(int index);

    // The delegate painting the rows (null without a view).
    RecordingDelegate* Delegate() const { return delegate_; }

    // QAbstractListModel. Setting Qt::EditRole renames the entry as typed (RenameEntry).
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

signals:
    // The entries or a play mark changed.
    void DataChanged();
    // An entry was added, removed or renamed (not sent for SetEntries or the play mark).
    void EntriesChanged();

private:
    void NotifyDataChanged();
    // Repaints one entry's row.
    void RowChanged(int index);

    std::vector<RecordingEntry> items_;
    int playing_ = -1;
    QPointer<QListView> listPanel_;
    RecordingDelegate* delegate_ = nullptr; // child of the view
    IListItemClickListener* listener_ = nullptr;
};
