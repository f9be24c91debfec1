/*
 * Passes each call straight to the store; nothing is kept or changed here.
 */
#include "app/TaskStoreStarts.h"

#include "tasks/CTriggerTask.h"

std::optional<RecordTask> TaskStoreStarts::TakeStartRequest() {
    return store_.TakeStartRequest();
}

void TaskStoreStarts::SetTaskState(const RecordTask& task, TaskState state) {
    store_.SetTaskState(task, state);
}
