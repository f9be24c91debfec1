/*
 * Holds the entries in a vector and the playing one as an index into it, which each insertion or
 * removal has to correct. Changes to the rows run between Qt's begin and end calls, so that
 * attached views follow. The class's own signals come last, when entries and mark agree again;
 * EntriesChanged is the one that leads to a save.
 */
#include "library/MainAdapter.h"

#include "library/RecordingDelegate.h"

#include <QSize>
#include <utility>

MainAdapter::MainAdapter(QObject* parent) : QAbstractListModel(parent) {}

void MainAdapter::SetEntries(std::vector<RecordingEntry> entries) {
    beginResetModel();
    items_ = std::move(entries);
    // The old index would mark an unrelated entry of the new list.
    playing_ = -1;
    endResetModel();
    emit DataChanged();
}

void MainAdapter::AddRecording(const QString& path, const QString& durationText,
                               const QString& sizeText, const QString& dateText) {
    beginInsertRows(QModelIndex(), 0, 0);
    items_.insert(items_.begin(), RecordingEntry{path, durationText, sizeText, dateText});
    // The new entry takes row 0 and pushes the others down: a mark on row 2 moves to row 3. This
    // is done before endInsertRows, since views may read the rows during that call.
    if (playing_ >= 0) {
        ++playing_;
    }
    endInsertRows();
    emit EntriesChanged();
    emit DataChanged();
}

void MainAdapter::RemoveEntry(int index) {
    if (!IsValidIndex(index)) {
        return;
    }
    beginRemoveRows(QModelIndex(), index, index);
    items_.erase(items_.begin() + index);
    // With row 3 playing, removing row 1 moves the mark to 2, removing row 3 clears it, and
    // removing row 5 leaves it.
    if (playing_ == index) {
        playing_ = -1;
    } else if (playing_ > index) {
        --playing_;
    }
    endRemoveRows();
    emit EntriesChanged();
    emit DataChanged();
}

int MainAdapter::IndexOfPath(const QString& path) const {
    if (path.isEmpty()) {
        return -1;
    }
    for (int i = 0; i < Count(); ++i) {
        if (items_[static_cast<std::size_t>(i)].path == path) {
            return i;
        }
    }
    return -1;
}

RecordingEntry MainAdapter::EntryAt(int index) const {
    return IsValidIndex(index) ? items_[index] : RecordingEntry{};
}

void MainAdapter::SetPlaying(int index) {
    // An invalid index counts as -1, so clearing a mark that is not set sends no signal.
    const int playing = IsValidIndex(index) ? index : -1;
    if (playing == playing_) {
        return;
    }
    const int before = playing_;
    playing_ = playing;
    // Both rows change their look, the one losing the mark and the one gaining it; RowChanged
    // ignores -1.
    RowChanged(before);
    RowChanged(playing_);
    emit DataChanged();
}

void MainAdapter::SetEntryName(int index, const QString& newName) {
    if (!IsValidIndex(index)) {
        return;
    }
    QString& path = items_[index].path;
    // Keeps all up to the last slash: "/rec/a.wav" with "b.wav" becomes "/rec/b.wav". Without a
    // slash, lastIndexOf gives -1, nothing is kept and the new name is the whole path.
    path = path.left(path.lastIndexOf(QLatin1Char('/')) + 1) + newName;
    RowChanged(index);
    emit EntriesChanged();
    emit DataChanged();
}

int MainAdapter::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : Count();
}

QVariant MainAdapter::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !IsValidIndex(index.row())) {
        return {};
    }
    const RecordingEntry& entry = items_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::SizeHintRole:
        return QSize(0, RecordingDelegate::kRowHeight);
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole:
        return entry.ShownName();
    case DurationRole:
        return entry.durationText;
    case SizeTextRole:
        return entry.sizeText;
    case DateRole:
        return entry.dateText;
    case PlayingRole:
        return index.row() == playing_;
    case PathRole:
        return entry.path;
    default:
        return {};
    }
}

Qt::ItemFlags MainAdapter::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                           : Qt::NoItemFlags;
}

void MainAdapter::RowChanged(int index) {
    if (IsValidIndex(index)) {
        emit dataChanged(this->index(index), this->index(index));
    }
}
