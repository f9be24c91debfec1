#include "tasks/TaskAdapter.h"

#include "tasks/CTriggerTask.h"
#include "tasks/ITaskListItemClickListener.h"
#include "tasks/TaskRowWidget.h"
#include "tasks/TaskText.h"

#include <QListView>
#include <QSize>

TaskAdapter::TaskAdapter(QListView* listView, QObject* parent)
    : QAbstractListModel(parent), view(listView) {
    if (view) {
        view->setUniformItemSizes(true);
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        view->setMouseTracking(true);
        view->setModel(this);
        connect(this, &QAbstractItemModel::rowsInserted, this, &TaskAdapter::OnRowsInserted);
    }
}

TaskAdapter::~TaskAdapter() {
    if (view && view->model() == this) {
        view->setModel(nullptr);
    }
}

void TaskAdapter::AddTaskRow(const std::wstring& name, const std::wstring& start, int lengthSeconds,
                             int state, int source) {
    const int at = Count();
    beginInsertRows(QModelIndex(), at, at);
    rows.push_back(TaskRow{name, start, tasktext::LengthText(lengthSeconds), state, source});
    endInsertRows();
}

void TaskAdapter::RemoveTaskRow(int index) {
    if (index < 0 || index >= Count()) {
        return;
    }
    beginRemoveRows(QModelIndex(), index, index);
    rows.erase(rows.begin() + index);
    endRemoveRows();
    BindRows(); // the later rows moved up: their buttons carry new indexes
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
    const TaskRow row = Row(index);
    if (listener->OnTaskRemove(row.name, row.start)) {
        RemoveTaskRow(index);
    }
}

TaskRowWidget* TaskAdapter::RowAt(int index) const {
    if (!view || index < 0 || index >= Count()) {
        return nullptr;
    }
    return qobject_cast<TaskRowWidget*>(view->indexWidget(this->index(index)));
}

int TaskAdapter::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Count();
}

QVariant TaskAdapter::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= Count()) {
        return {};
    }
    if (role == Qt::SizeHintRole) {
        return QSize(0, TaskRowWidget::kRowHeight);
    }
    if (role == Qt::AccessibleTextRole) {
        return QString::fromStdWString(Row(index.row()).name);
    }
    return {};
}

void TaskAdapter::BindRows() {
    for (int i = 0; i < Count(); ++i) {
        if (TaskRowWidget* widget = RowAt(i)) {
            widget->Bind(i, Row(i));
        }
    }
}

void TaskAdapter::OnRowsInserted(const QModelIndex& parent, int first, int last) {
    if (parent.isValid() || !view) {
        return;
    }
    for (int i = first; i <= last; ++i) {
        auto* widget = new TaskRowWidget(view->viewport());
        widget->Bind(i, Row(i));
        connect(widget, &TaskRowWidget::RemoveClicked, this, &TaskAdapter::RequestRemove);
        view->setIndexWidget(this->index(i), widget);
    }
}
