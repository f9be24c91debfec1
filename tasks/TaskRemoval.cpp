/*
 * Asks first and touches the store only on IdOk; any other result of the prompt returns false. The
 * start text alone tells the store which task to drop.
 */
#include "tasks/TaskRemoval.h"

#include "tasks/CTriggerTask.h"
#include "windows/SDlgTip.h"

#include <QCoreApplication>

bool ConfirmTaskRemoval(QWidget* dialog, CTriggerTask& store, const std::wstring& startText) {
    SDlgTip tip(dialog, QCoreApplication::translate("TaskRemoval", "提醒"),
                QCoreApplication::translate("TaskRemoval", "是否在列表中删除该计划任务？"), {}, {},
                QCoreApplication::translate("TaskRemoval", "确定"),
                QCoreApplication::translate("TaskRemoval", "取消"));
    if (tip.Run() != SDlgTip::IdOk) {
        return false;
    }
    store.RemoveTask(startText);
    return true;
}
