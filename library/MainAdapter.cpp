#include "library/MainAdapter.h"

#include "library/RecordingName.h"
#include "library/RecordingRow.h"

#include <QListView>
#include <QSize>
#include <utility>

MainAdapter::MainAdapter(QListView* listPanel, QObject* parent)
    : QAbstractListModel(parent), listPanel_(listPanel) {
    if (listPanel_) {
        listPanel_->setUniformItemSizes(true);
        listPanel_->setSelectionMode(QAbstractItemView::NoSelection);
        listPanel_->setModel(this);
        connect(this, &QAbstractItemModel::rowsInserted, this, &MainAdapter::OnRowsInserted);
    }
}

MainAdapter::~MainAdapter() {
    if (listPanel_ && listPanel_->model() == this) {
        listPanel_->setModel(nullptr);
    }
}

void MainAdapter::LoadHistory() {
    std::vector<RecordingEntry> loaded = history_.Load();
    beginResetModel();
    items_.clear();
    items_.reserve(loaded.size());
    for (RecordingEntry& entry : loaded) {
        items_.push_back(Item{std::move(entry), false});
    }
    playing_ = -1;
    endResetModel();
    if (listPanel_) {
        OnRowsInserted(QModelIndex(), 0, Count() - 1);
    }
    NotifyDataChanged();
}

bool MainAdapter::SaveHistory() const {
    std::vector<RecordingEntry> entries;
    entries.reserve(items_.size());
    for (const Item& item : items_) {
        entries.push_back(item.entry);
    }
    return history_.Save(entries);
}

void MainAdapter::AddRecording(const QString& path, const QString& durationText,
                               const QString& sizeText, const QString& dateText) {
    beginInsertRows(QModelIndex(), 0, 0);
    items_.insert(items_.begin(),
                  Item{RecordingEntry{path, durationText, sizeText, dateText}, false});
    if (playing_ >= 0) {
        ++playing_;
    }
    endInsertRows();
    SaveAfterChange();
    NotifyDataChanged();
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
    SaveAfterChange();
    NotifyDataChanged();
}

int MainAdapter::IndexOfPath(const QString& path) const {
    if (path.isEmpty()) {
        return -1;
    }
    for (int i = 0; i < Count(); ++i) {
        if (items_[static_cast<std::size_t>(i)].entry.path == path) {
            return i;
        }
    }
    return -1;
}

RecordingEntry MainAdapter::EntryAt(int index) const {
    return IsValidIndex(index) ? items_[index].entry : RecordingEntry{};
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
    if (IsValidIndex(playing_)) {
        items_[playing_].playFlag = false;
    }
    playing_ = playing;
    if (IsValidIndex(playing_)) {
        items_[playing_].playFlag = true;
    }
    NotifyDataChanged();
}

void MainAdapter::RequestRemove(int index) {
    if (listener_ && IsValidIndex(index)) {
        listener_->OnItemRemove(index);
    }
    NotifyDataChanged();
}

void MainAdapter::RenameEntry(int index, const QString& typed) {
    if (!IsValidIndex(index)) {
        return;
    }
    const std::optional<QString> newName =
        RecordingName::ForRename(items_[index].entry.ShownName(), typed);
    if (newName && listener_ && listener_->OnItemRename(index, *newName) && IsValidIndex(index)) {
        QString& path = items_[index].entry.path;
        path = path.left(path.lastIndexOf(QLatin1Char('/')) + 1) + *newName;
        SaveAfterChange();
    }
    NotifyDataChanged();
}

RecordingRow* MainAdapter::RowAt(int index) const {
    if (!listPanel_ || !IsValidIndex(index)) {
        return nullptr;
    }
    return qobject_cast<RecordingRow*>(listPanel_->indexWidget(this->index(index)));
}

int MainAdapter::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Count();
}

QVariant MainAdapter::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !IsValidIndex(index.row())) {
        return {};
    }
    switch (role) {
    case Qt::SizeHintRole:
        return QSize(0, RecordingRow::kRowHeight);
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole:
        return items_[index.row()].entry.ShownName();
    default:
        return {};
    }
}

void MainAdapter::SaveAfterChange() {
    SaveHistory();
}

void MainAdapter::NotifyDataChanged() {
    if (Count() > 0) {
        emit dataChanged(index(0), index(Count() - 1));
    }
    BindRows();
    emit DataChanged();
}

void MainAdapter::OnRowsInserted(const QModelIndex& parent, int first, int last) {
    if (!listPanel_ || parent.isValid()) {
        return;
    }
    for (int row = first; row <= last; ++row) {
        auto* widget = new RecordingRow();
        connect(widget, &RecordingRow::PlayClicked, this, &MainAdapter::TogglePlay);
        connect(widget, &RecordingRow::RemoveClicked, this, &MainAdapter::RequestRemove);
        connect(widget, &RecordingRow::RenameFinished, this, &MainAdapter::RenameEntry);
        listPanel_->setIndexWidget(index(row), widget);
    }
}

void MainAdapter::BindRows() {
    if (!listPanel_) {
        return;
    }
    for (int row = 0; row < Count(); ++row) {
        if (RecordingRow* widget = RowAt(row)) {
            widget->Bind(row, items_[row].entry, items_[row].playFlag);
        }
    }
}
