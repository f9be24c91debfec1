#pragma once
// What the recording flow asks of the scheduled tasks: the next start request of the scheduler
// and the state a started task ends in. The real one is the task store (TaskStoreStarts);
// flow tests give a fake. UI thread only.
#include "tasks/RecordTask.h"
#include "tasks/TaskState.h"

#include <optional>

class ITaskStarts {
public:
    virtual ~ITaskStarts() = default;

    // The oldest task start not yet answered; nothing when none waits.
    virtual std::optional<RecordTask> TakeStartRequest() = 0;
    // Sets the state of `task` (found by its identity, wherever it is in the store now).
    virtual void SetTaskState(const RecordTask& task, TaskState state) = 0;
};
