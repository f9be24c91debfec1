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
    const std::int64_t wall = now.WallSeconds();
    const std::int64_t utc = now.UtcSeconds();
    const std::int64_t elapsed = utc - lastUtcSeconds;
    if (!hasReading || elapsed > kCatchUpSeconds || elapsed < -kCatchUpSeconds) {
        // No late reading explains this gap: the seconds in it are not made up, matching
        // goes on from the second read.
        matchedUpTo = wall - 1;
        hasReading = true;
    }
    lastUtcSeconds = utc;
    // The calendar moves by the real time passed plus any change of the UTC offset, so a
    // daylight-saving jump forward is covered here second by second, and the hour it repeats
    // lies at or before matchedUpTo and is skipped until the clock has passed it again.
    if (wall <= matchedUpTo) {
        return false;
    }
    for (std::int64_t second = matchedUpTo + 1; second <= wall; ++second) {
        const ClockTime moment = ClockTime::FromWallSeconds(second);
        // The request goes out after the store's lock is left, so a listener may call back
        // into the store.
        if (store.RunSchedulerPass(moment.SecondOfDay(), tasktext::DateText(moment))) {
            listener.OnTaskStartRequested();
        }
    }
    matchedUpTo = wall;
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
