#pragma once
// Feeds a task list view: holds the rows (a snapshot of the task store when the list was
// filled) and saves nothing. Its view paints the rows through a TaskRowDelegate (no widgets per
// row); a click on a row's remove button becomes a call of its listener, and the row is dropped
// when the listener removed the task. UI thread only.
#include "tasks/TaskRow.h"

#include <QAbstractListModel>
#include <QPointer>

#include <string>
#include <vector>

class CTriggerTask;
class ITaskListItemClickListener;
class QListView;
class TaskRowDelegate;

class TaskAdapter : public QAbstractListModel {
    Q_OBJECT
public:
    // What the rows show besides the name (Qt::DisplayRole), as the list shows them.
    enum Role {
        StateRole = Qt::UserRole + 1, // "未执行", "执行中", "有冲突", "已完成"
        StateColorRole,               // the state's colour, "#rrggbb"
        StartRole,                    // the start text with "每天" as the interface names it
        LengthRole,                   // "%02d:%02d:%02d"
        SourceRole,                   // the recording source
        StartTextRole,                // the start text as the task store keeps it
    };

    // Attaches itself to `view` (may be null: the rows then exist only here).
    explicit TaskAdapter(QListView* view, QObject* parent = nullptr);
    ~TaskAdapter() override;

    void SetListener(ITaskListItemClickListener* taskListener) { listener = taskListener; }

    void AddTaskRow(const std::wstring& name, const std::wstring& start, int lengthSeconds,
                    int state, int source);
    void RemoveTaskRow(int index);
    // Appends the store's tasks: the daily tasks in list order, then the one-time tasks by
    // ascending date, each date's in list order.
    void FillTaskRows(const CTriggerTask& store);

    // A click on the remove button of row `index`.
    void RequestRemove(int index);
    // A click on the remove button of the row of the task `name` starting at `startText`.
    void RequestRemoveTask(const QString& name, const QString& startText);

    int Count() const { return static_cast<int>(rows.size()); }
    const TaskRow& Row(int index) const { return rows.at(static_cast<std::size_t>(index)); }
    // The row of the task `name` starting at `startText`, -1 when the list has none.
    int IndexOfTask(const std::wstring& name, const std::wstring& startText) const;

    // The delegate painting the rows (null without a view).
    TaskRowDelegate* Delegate() const { return delegate; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<TaskRow> rows;
    QPointer<QListView> view;
    TaskRowDelegate* delegate = nullptr; // child of the view
    ITaskListItemClickListener* listener = nullptr;
};
