#pragma once
// Feeds a task list view: holds the rows (a snapshot of the task store when the list was
// filled), binds one TaskRowWidget per row, and turns a remove click into a call of its
// listener, dropping the row when the listener removed the task. UI thread only.
#include "tasks/TaskRow.h"

#include <QAbstractListModel>
#include <QPointer>

#include <string>
#include <vector>

class CTriggerTask;
class ITaskListItemClickListener;
class QListView;
class TaskRowWidget;

class TaskAdapter : public QAbstractListModel {
    Q_OBJECT
public:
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

    int Count() const { return static_cast<int>(rows.size()); }
    const TaskRow& Row(int index) const { return rows.at(static_cast<std::size_t>(index)); }
    TaskRowWidget* RowAt(int index) const; // null without a view

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    void BindRows();
    void OnRowsInserted(const QModelIndex& parent, int first, int last);

    std::vector<TaskRow> rows;
    QPointer<QListView> view;
    ITaskListItemClickListener* listener = nullptr;
};
