#include "tasks/TaskListPanel.h"

#include "ui_TaskList.h"

#include <QScrollBar>

TaskListPanel::TaskListPanel(QWidget* parent) : QWidget(parent), ui(new Ui::TaskList) {
    ui->setupUi(this);
    ui->header_lv->setAttribute(Qt::WA_StyledBackground);
    // The list keeps its scroll bar; the header leaves the same room so the columns line up.
    ui->header_lv->layout()->setContentsMargins(
        0, 0, ui->lv_test->verticalScrollBar()->sizeHint().width(), 0);
}

TaskListPanel::~TaskListPanel() = default;

QListView* TaskListPanel::ListView() const {
    return ui->lv_test;
}
