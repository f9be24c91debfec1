#include "tasks/TaskScheduler.h"

#include "tasks/CTriggerTask.h"
#include "tasks/ITaskClock.h"
#include "tasks/ITaskStartListener.h"
#include "tasks/TaskText.h"

#include <chrono>

TaskScheduler::TaskScheduler(CTriggerTask& store, const ITaskClock& clock,
                             ITaskStartListener& listener)
    : store(store), clock(clock), listener(listener) {}

TaskScheduler::~TaskScheduler() {
    Stop();
}

void TaskScheduler::Start() {
    if (threadState.load() != NotStarted) {
        return;
    }
    threadState.store(Running);
    thread = std::thread([this] { Loop(); });
}

void TaskScheduler::Stop() {
    if (!thread.joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(wakeLock);
        threadState.store(StopRequested);
    }
    wake.notify_all();
    thread.join();
}

bool TaskScheduler::Tick() {
    const ClockTime now = clock.Now();
    const int second = now.SecondOfDay();
    if (second == lastSecond) {
        return false;
    }
    lastSecond = second;
    // The request goes out after the store's lock is left, so a listener may call back
    // into the store.
    if (store.RunSchedulerPass(second, tasktext::DateText(now))) {
        listener.OnTaskStartRequested();
    }
    return true;
}

void TaskScheduler::Loop() {
    while (threadState.load() != StopRequested) {
        if (Tick()) {
            continue;
        }
        std::unique_lock<std::mutex> guard(wakeLock);
        wake.wait_for(guard, std::chrono::milliseconds(kPollIntervalMs),
                      [this] { return threadState.load() == StopRequested; });
    }
    threadState.store(Stopped);
}
