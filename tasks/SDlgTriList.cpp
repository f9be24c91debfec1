/*
 * Shows the stored tasks in a modal list: Initialize fills a TaskAdapter from the store, and the
 * adapter's remove clicks come back through OnTaskRemove.
 */
#include "tasks/SDlgTriList.h"

#include "tasks/TaskAdapter.h"
#include "tasks/TaskListPanel.h"
#include "tasks/TaskRemoval.h"
#include "ui_SDlgTriList.h"

#include <QToolButton>

SDlgTriList::SDlgTriList(QWidget* parent, CTriggerTask& taskStore)
    : SDlgTipFrame(parent), ui(new Ui::DlgTriList), store(taskStore) {
    ui->setupUi(this);
    ui->caption->setAttribute(Qt::WA_StyledBackground);
    // No close button goes to the frame, because the next line connects it to end with 0.
    InitFrame(ui->caption, nullptr);
    connect(ui->btn_close, &QToolButton::clicked, this, [this] { done(0); });
}

SDlgTriList::~SDlgTriList() = default;

void SDlgTriList::Initialize() {
    // The adapter pointer doubles as the mark that the list is already filled.
    if (adapter) {
        return;
    }
    adapter = new TaskAdapter(ui->task_list->ListView(), this);
    adapter->SetListener(this);
    adapter->FillTaskRows(store);
}

int SDlgTriList::Run() {
    Initialize();
    CenterOverParent();
    return exec();
}

bool SDlgTriList::OnTaskRemove(const std::wstring&, const std::wstring& startText) {
    return ConfirmTaskRemoval(this, store, startText);
}

void SDlgTriList::reject() {
    done(0);
}
