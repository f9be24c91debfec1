#pragma once
// Drives the recordings list as a user does: clicks on the parts of a painted row (play, remove,
// rename) and the name's edit while renaming. The list view must be shown. UI thread only.
#include "library/RecordingDelegate.h"

#include <QLineEdit>
#include <QListView>
#include <QTest>

namespace testsupport {

// Clicks `part` of row `row` (scrolled into view first).
inline void ClickRowPart(QListView& view, int row, RecordingDelegate::Part part) {
    const QModelIndex index = view.model()->index(row, 0);
    view.scrollTo(index);
    const QRect rect = RecordingDelegate::PartRect(view.visualRect(index), part);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, rect.center());
}

// The name's edit while a row is being renamed; null otherwise (a closed edit is hidden at
// once and deleted later).
inline QLineEdit* RenameEdit(const QListView& view) {
    for (QLineEdit* edit : view.viewport()->findChildren<QLineEdit*>(QStringLiteral("filename"))) {
        if (edit->isVisible()) {
            return edit;
        }
    }
    return nullptr;
}

} // namespace testsupport
