#pragma once
// One row of a task list ("list_item"): name, state (in red for a conflict), start, length,
// recording source and the remove button, which holds the row's index as its user data.
#include "tasks/TaskRow.h"

#include <QFrame>

#include <memory>

namespace Ui {
class TaskListItem;
}

class TaskRowWidget : public QFrame {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 41; // a 40-pixel row and a 1-pixel rule

    explicit TaskRowWidget(QWidget* parent = nullptr);
    ~TaskRowWidget() override;

    void Bind(int index, const TaskRow& row);
    int Index() const;

signals:
    void RemoveClicked(int index);

private:
    std::unique_ptr<Ui::TaskListItem> ui;
};
