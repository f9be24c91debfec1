#pragma once
// The recordings list on screen: sets up a list view to show the list model through a
// RecordingDelegate (painted rows, no widgets per entry) and turns the clicks and edits of a row
// into requests naming the row's entry by its file. What a request does is decided by whoever
// listens. UI thread only.
#include <QObject>
#include <QString>

class MainAdapter;
class QListView;
class RecordingDelegate;

class RecordingListView : public QObject {
    Q_OBJECT
public:
    // Shows `list` in `view`; a child of `view`. `list` must outlive the view's use of it.
    RecordingListView(QListView& view, MainAdapter& list);

    // The delegate painting the rows (a child of the view).
    RecordingDelegate* Delegate() const { return delegate_; }

    // The name typed for row `row`'s entry: asks to rename it when the name is allowed (the
    // file's extension is kept); a name not allowed asks nothing.
    void RenameTyped(int row, const QString& typed);

signals:
    void PlayRequested(const QString& path);
    void RemoveRequested(const QString& path);
    // `newName` is the file name only.
    void RenameRequested(const QString& path, const QString& newName);

private:
    MainAdapter& list_;
    RecordingDelegate* delegate_ = nullptr;
};
