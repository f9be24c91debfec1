#include "library/MainAdapter.h"

#include "library/RecordingDelegate.h"
#include "library/RecordingName.h"

#include <QListView>
#include <QSize>
#include <utility>

MainAdapter::MainAdapter(QListView* listPanel, QObject* parent)
    : QAbstractListModel(parent), listPanel_(listPanel) {
    if (listPanel_) {
        listPanel_->setUniformItemSizes(true);
        listPanel_->setSelectionMode(QAbstractItemView::NoSelection);
        listPanel_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        listPanel_->setMouseTracking(true); // the row under the pointer shows its rename button
        listPanel_->viewport()->setAttribute(Qt::WA_Hover);
        delegate_ = new RecordingDelegate(listPanel_);
        listPanel_->setItemDelegate(delegate_);
        listPanel_->setModel(this);
        connect(delegate_, &RecordingDelegate::playClicked, this, &MainAdapter::TogglePlay);
        connect(delegate_, &RecordingDelegate::removeClicked, this, &MainAdapter::RequestRemove);
    }
}

MainAdapter::~MainAdapter() {
    if (listPanel_ && listPanel_->model() == this) {
        listPanel_->setModel(nullptr);
    }
}

void MainAdapter::SetEntries(std::vector<RecordingEntry> entries) {
    beginResetModel();
    items_ = std::move(entries);
    playing_ = -1;
    endResetModel();
    emit DataChanged();
}

void MainAdapter::AddRecording(const QString& path, const QString& durationText,
                               const QString& sizeText, const QString& dateText) {
    beginInsertRows(QModelIndex(), 0, 0);
    items_.insert(items_.begin(), RecordingEntry{path, durationText, sizeText, dateText});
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

void MainAdapter::TogglePlay(int index) {
    if (listener_ && IsValidIndex(index)) {
        listener_->OnItemPlay(index);
    }
}

void MainAdapter::SetPlaying(int index) {
    const int playing = IsValidIndex(index) ? index : -1;
    if (playing == playing_) {
        return;
    }
    const int before = playing_;
    playing_ = playing;
    RowChanged(before);
    RowChanged(playing_);
    emit DataChanged();
}

void MainAdapter::RequestRemove(int index) {
    if (listener_ && IsValidIndex(index)) {
        listener_->OnItemRemove(index);
    }
    emit DataChanged();
}

void MainAdapter::RenameEntry(int index, const QString& typed) {
    if (!IsValidIndex(index)) {
        return;
    }
    const std::optional<QString> newName =
        RecordingName::ForRename(items_[index].ShownName(), typed);
    if (newName && listener_ && listener_->OnItemRename(index, *newName) && IsValidIndex(index)) {
        QString& path = items_[index].path;
        path = path.left(path.lastIndexOf(QLatin1Char('/')) + 1) + *newName;
        emit EntriesChanged();
    }
    NotifyDataChanged();
}

int MainAdapter::rowCount(const QModelIndex& parent) const {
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
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsEditable : Qt::NoItemFlags;
}

bool MainAdapter::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || !IsValidIndex(index.row())) {
        return false;
    }
    RenameEntry(index.row(), value.toString());
    return true;
}

void MainAdapter::NotifyDataChanged() {
    if (Count() > 0) {
        emit dataChanged(index(0), index(Count() - 1));
    }
    emit DataChanged();
}

void MainAdapter::RowChanged(int index) {
    if (IsValidIndex(index)) {
        emit dataChanged(this->index(index), this->index(index));
    }
}
