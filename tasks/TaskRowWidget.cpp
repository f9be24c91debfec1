/*
 * Shows one TaskRow at a time and reports clicks on its remove button by index. Bind sets all the
 * labels and the index together, so a widget can be bound again to another row. The click handler
 * reads the index when the click comes, and thus reports the latest Bind.
 */
#include "tasks/TaskRowWidget.h"

#include "tasks/TaskCaptions.h"
#include "tasks/TaskText.h"
#include "ui_TaskListItem.h"

#include <QToolButton>

namespace {
const char* const kUserData = "userData";
const char* const kColorText = "colorText";
} // namespace

TaskRowWidget::TaskRowWidget(QWidget* parent) : QFrame(parent), ui(new Ui::TaskListItem) {
    ui->setupUi(this);
    setFixedHeight(kRowHeight);
    // Marks a row not yet bound; without it, Index() would read a missing property as 0, a valid
    // row.
    ui->btn_remove->setProperty(kUserData, -1);
    connect(ui->btn_remove, &QToolButton::clicked, this, [this] { emit RemoveClicked(Index()); });
}

TaskRowWidget::~TaskRowWidget() = default;

void TaskRowWidget::Bind(int index, const TaskRow& row) {
    ui->name_txt->setText(QString::fromStdWString(row.name));
    ui->name_txt->setToolTip(QString::fromStdWString(row.name));
    const QString color = QString::fromStdWString(tasktext::StateColor(row.state));
    ui->state_txt->setText(taskcaption::State(row.state));
    ui->state_txt->setProperty(kColorText, color);
    ui->state_txt->setStyleSheet(QStringLiteral("color: %1;").arg(color));
    ui->start_txt->setText(taskcaption::Start(row.start));
    ui->length_txt->setText(QString::fromStdWString(row.length));
    ui->moshi_txt->setText(taskcaption::Source(row.source));
    ui->btn_remove->setProperty(kUserData, index);
}

int TaskRowWidget::Index() const {
    return ui->btn_remove->property(kUserData).toInt();
}
