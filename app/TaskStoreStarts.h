#pragma once
// The recording flow's task starts on the real task store.
#include "app/ITaskStarts.h"

class CTriggerTask;

class TaskStoreStarts : public ITaskStarts {
public:
    explicit TaskStoreStarts(CTriggerTask& store) : store_(store) {}

    std::optional<RecordTask> TakeStartRequest() override;
    void SetTaskState(const RecordTask& task, TaskState state) override;

private:
    CTriggerTask& store_;
};
