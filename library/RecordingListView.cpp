/*
 * Connects the list view, the list model and the delegate, and translates row numbers into file
 * paths. The delegate reports a row, the row is checked against the model, and the request then
 * names the file, which stays meaningful when rows shift.
 */
#include "library/RecordingListView.h"

#include "library/MainAdapter.h"
#include "library/RecordingDelegate.h"
#include "library/RecordingName.h"

#include <QListView>

RecordingListView::RecordingListView(QListView& view, MainAdapter& list)
    : QObject(&view), list_(list), delegate_(new RecordingDelegate(&view)) {
    // Lets the view measure one row for all, which holds because the delegate's sizeHint is
    // constant.
    view.setUniformItemSizes(true);
    // One row at a time is selected: the player below the list shows it.
    view.setSelectionMode(QAbstractItemView::SingleSelection);
    // Double clicks and keys open no edit; the rename button does, by calling the view's edit()
    // directly.
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    view.setMouseTracking(true); // the row under the pointer shows its rename button
    view.viewport()->setAttribute(Qt::WA_Hover);
    view.setItemDelegate(delegate_);
    view.setModel(&list_);
    connect(delegate_, &RecordingDelegate::playClicked, this, [this](int row) {
        if (list_.IsValidIndex(row)) {
            emit PlayRequested(list_.EntryAt(row).path);
        }
    });
    connect(delegate_, &RecordingDelegate::removeClicked, this, [this](int row) {
        if (list_.IsValidIndex(row)) {
            emit RemoveRequested(list_.EntryAt(row).path);
        }
    });
    connect(delegate_, &RecordingDelegate::renameTyped, this, &RecordingListView::RenameTyped);
}

void RecordingListView::RenameTyped(int row, const QString& typed) {
    if (!list_.IsValidIndex(row)) {
        return;
    }
    // A copy, so the path and name do not depend on the list while listeners handle the request.
    const RecordingEntry entry = list_.EntryAt(row);
    const std::optional<QString> newName = RecordingName::ForRename(entry.ShownName(), typed);
    if (newName) {
        emit RenameRequested(entry.path, *newName);
    }
}
