#pragma once
// The task list's layout ("XML_TASKLST"): the column header and the list view "lv_test" that a
// TaskAdapter fills. Both task dialogs place one.
#include <QWidget>

#include <memory>

namespace Ui {
class TaskList;
}
class QListView;

class TaskListPanel : public QWidget {
    Q_OBJECT
public:
    explicit TaskListPanel(QWidget* parent = nullptr);
    ~TaskListPanel() override;

    QListView* ListView() const;

private:
    std::unique_ptr<Ui::TaskList> ui;
};
