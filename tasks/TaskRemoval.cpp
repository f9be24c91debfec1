#include "tasks/TaskRemoval.h"

#include "tasks/CTriggerTask.h"
#include "windows/SDlgTip.h"

bool ConfirmTaskRemoval(QWidget* dialog, CTriggerTask& store, const std::wstring& startText) {
    SDlgTip tip(dialog, QStringLiteral("提醒"), QStringLiteral("是否在列表中删除该计划任务？"), {},
                {}, QStringLiteral("确定"), QStringLiteral("取消"));
    if (tip.Run() != SDlgTip::IdOk) {
        return false;
    }
    store.RemoveTask(startText);
    return true;
}
