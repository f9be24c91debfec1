/*
 * Serves a snapshot of the tasks to a list view as a Qt list model. FillTaskRows copies the
 * store's tasks into rows, and data answers the view's role queries from them. A remove click
 * travels from the delegate by name and start text to RequestRemoveTask, which finds the row, asks
 * the listener and drops the row on success. Later changes in the store do not reach the rows by
 * themselves.
 */
#include "tasks/TaskAdapter.h"

#include "tasks/CTriggerTask.h"
#include "tasks/ITaskListItemClickListener.h"
#include "tasks/TaskCaptions.h"
#include "tasks/TaskRowDelegate.h"
#include "tasks/TaskText.h"

#include <QListView>
#include <QSize>

TaskAdapter::TaskAdapter(QListView* listView, QObject* parent)
    : QAbstractListModel(parent), view(listView) {
    if (view) {
        // Lets the view measure one row and use that size for all, which holds because the size
        // hint is a constant.
        view->setUniformItemSizes(true);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setMouseTracking(true);
        delegate = new TaskRowDelegate(view);
        view->setItemDelegate(delegate);
        view->setModel(this);
        connect(delegate, &TaskRowDelegate::RemoveClicked, this, &TaskAdapter::RequestRemoveTask);
    }
}

TaskAdapter::~TaskAdapter() {
    // The view pointer turns null when the view is destroyed first. The model check leaves a view
    // alone that has been given another model.
    if (view && view->model() == this) {
        view->setModel(nullptr);
    }
}

void TaskAdapter::AddTaskRow(const std::wstring& name, const std::wstring& start, int lengthSeconds,
                             int state, int source) {
    // A new row goes to the end, so its index is the count before insertion.
    const int at = Count();
    beginInsertRows(QModelIndex(), at, at);
    rows.push_back(TaskRow{name, start, tasktext::LengthText(lengthSeconds), state, source});
    endInsertRows();
}

void TaskAdapter::RemoveTaskRow(int index) {
    if (index < 0 || index >= Count()) {
        return;
    }
    // Qt requires the change to the rows to sit between the begin and end calls, or the view's
    // indexes no longer match the model.
    beginRemoveRows(QModelIndex(), index, index);
    rows.erase(rows.begin() + index);
    endRemoveRows();
}

void TaskAdapter::FillTaskRows(const CTriggerTask& store) {
    const auto add = [this](const RecordTask& task) {
        AddTaskRow(task.name, task.startText, task.lengthSeconds, static_cast<int>(task.state),
                   static_cast<int>(task.source));
    };
    for (const RecordTask& task : store.DailyTasks()) {
        add(task);
    }
    for (const auto& [date, tasks] : store.OnceTasks()) {
        for (const RecordTask& task : tasks) {
            add(task);
        }
    }
}

void TaskAdapter::RequestRemove(int index) {
    if (index < 0 || index >= Count() || !listener) {
        return;
    }
    // A copy, so the texts stay valid during the listener's call even if the rows change
    // meanwhile.
    const TaskRow row = Row(index);
    if (listener->OnTaskRemove(row.name, row.start)) {
        RemoveTaskRow(index);
    }
}

void TaskAdapter::RequestRemoveTask(const QString& name, const QString& startText) {
    // The row is looked up at click time; an unknown task gives -1, which RequestRemove ignores.
    RequestRemove(IndexOfTask(name.toStdWString(), startText.toStdWString()));
}

int TaskAdapter::IndexOfTask(const std::wstring& name, const std::wstring& startText) const {
    for (int i = 0; i < Count(); ++i) {
        if (Row(i).name == name && Row(i).start == startText) {
            return i;
        }
    }
    return -1;
}

int TaskAdapter::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invisible root has children, so a valid parent reports none.
    return parent.isValid() ? 0 : Count();
}

QVariant TaskAdapter::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= Count()) {
        return {};
    }
    const TaskRow& row = Row(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return QString::fromStdWString(row.name);
    case Qt::SizeHintRole:
        return QSize(0, TaskRowDelegate::kRowHeight);
    case StateRole:
        return taskcaption::State(row.state);
    case StateColorRole:
        return QString::fromStdWString(tasktext::StateColor(row.state));
    case StartRole:
        return taskcaption::Start(row.start);
    case LengthRole:
        return QString::fromStdWString(row.length);
    case SourceRole:
        return taskcaption::Source(row.source);
    // The unchanged stored text identifies the task, whereas StartRole gives a caption meant for
    // display.
    case StartTextRole:
        return QString::fromStdWString(row.start);
    default:
        return {};
    }
}
