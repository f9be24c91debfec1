#pragma once
// The task list dialog ("任务列表"): every scheduled task with its state, each removable after
// a confirmation. "btn_close" ends it with 0.
#include "tasks/ITaskListItemClickListener.h"
#include "windows/SDlgTipFrame.h"

#include <memory>

namespace Ui {
class DlgTriList;
}
class CTriggerTask;
class TaskAdapter;

class SDlgTriList : public SDlgTipFrame, public ITaskListItemClickListener {
    Q_OBJECT
public:
    SDlgTriList(QWidget* parent, CTriggerTask& store);
    ~SDlgTriList() override;

    // Fills the list (once); Run calls it before the dialog shows.
    void Initialize();
    // Runs the dialog modally; 0 from "btn_close".
    int Run();

    TaskAdapter* Adapter() const { return adapter; }

    bool OnTaskRemove(const std::wstring& name, const std::wstring& startText) override;
    void reject() override; // Escape: like "btn_close"

private:
    std::unique_ptr<Ui::DlgTriList> ui;
    CTriggerTask& store;
    TaskAdapter* adapter = nullptr;
};
