#pragma once
// The scheduler thread of the task store: once for every second of the local clock it asks
// the store whether a task starts in that second, and hands the start request to the
// listener. Start times are matched to the second, each second of the calendar once:
// - seconds the thread reads late (it was held up for up to kCatchUpSeconds) are matched at
//   the next reading, in order;
// - the hour a daylight-saving change skips is matched right after the jump, and the hour it
//   repeats is not matched again;
// - seconds that pass unseen for longer (program not running, machine asleep, clock set by
//   hand) are never made up; after a clock set back by hand its seconds repeat.
#include <atomic>
#include <condition_variable>
#include <cstdint>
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

    // One step of the thread: reads the clock and runs the store's pass for every calendar
    // second not matched yet up to the one read (see above), posting a start request for
    // each pass that asks for one. True when some second was matched. Called by the thread,
    // or directly by a test on a scheduler that is not started.
    bool Tick();

    // How long the thread sleeps when the second has not changed.
    static constexpr int kPollIntervalMs = 500;
    // How much real time may pass between two readings for the seconds between them to be
    // matched late; a longer gap, forwards or backwards, is a sleep or a clock set by hand.
    static constexpr int kCatchUpSeconds = 10;

private:
    void Loop();

    CTriggerTask& store;
    const ITaskClock& clock;
    ITaskStartListener& listener;
    // Scheduler thread only. Before the first reading nothing is matched, so the first
    // reading's second is (a task at 00:00:00 starts when the thread starts at midnight).
    bool hasReading = false;
    std::int64_t lastUtcSeconds = 0; // the real time of the last reading
    std::int64_t matchedUpTo = 0;    // the last calendar second matched, as WallSeconds
    std::atomic<int> threadState{NotStarted};
    std::mutex wakeLock;
    std::condition_variable wake;
    std::thread thread;
};
