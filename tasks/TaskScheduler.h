#pragma once
// The scheduler thread of the task store: once for every second of the local clock it asks
// the store whether a task starts in that second, and hands the start request to the
// listener. Start times are matched to the second; a second that passes unseen (program not
// running, machine asleep, clock set forward) is never made up.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class CTriggerTask;
class ITaskClock;
class ITaskStartListener;

class TaskScheduler {
public:
    // Thread states, as the store reports them.
    enum ThreadState : int { NotStarted = 0, Running = 1, StopRequested = 2, Stopped = 3 };

    TaskScheduler(CTriggerTask& store, const ITaskClock& clock, ITaskStartListener& listener);
    ~TaskScheduler(); // stops the thread
    TaskScheduler(const TaskScheduler&) = delete;
    TaskScheduler& operator=(const TaskScheduler&) = delete;

    // Starts the thread (once). UI thread.
    void Start();
    // Asks the thread to stop and waits until it has left its pass; returns at once when it
    // never started. UI thread.
    void Stop();
    int State() const { return threadState.load(); }

    // One step of the thread: reads the clock and, when the second differs from the one
    // processed last, runs the store's pass for it and posts a start request when the pass
    // asks for one. True when a new second was processed. Called by the thread, or directly
    // by a test on a scheduler that is not started.
    bool Tick();

    // How long the thread sleeps when the second has not changed.
    static constexpr int kPollIntervalMs = 500;

private:
    void Loop();

    CTriggerTask& store;
    const ITaskClock& clock;
    ITaskStartListener& listener;
    int lastSecond = -1; // no second processed yet, so a task at 00:00:00 can start at once
    std::atomic<int> threadState{NotStarted};
    std::mutex wakeLock;
    std::condition_variable wake;
    std::thread thread;
};
