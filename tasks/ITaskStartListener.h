#pragma once
// Receives the scheduler's request to start the current task. Called on the scheduler
// thread, outside the task store's lock; the receiver must only hand the request on (the
// program queues it to the main window) and never wait for the UI thread.

class ITaskStartListener {
public:
    virtual ~ITaskStartListener() = default;
    virtual void OnTaskStartRequested() = 0;
};
