/*
 * Runs a task on a thread that sleeps on a condition variable until the period passes or a flag is
 * set under the lock.
 */
#include "engine/PeriodicWorker.h"

#include <utility>

PeriodicWorker::~PeriodicWorker() {
    Stop();
}

void PeriodicWorker::Start(std::function<void()> task, std::chrono::milliseconds period,
                           bool runAtOnce) {
    // Joining the old thread first lets task_ and period_ be written without the lock.
    Stop();
    task_ = std::move(task);
    period_ = period;
    {
        const std::lock_guard<std::mutex> guard(lock_);
        quit_ = false;
        poked_ = runAtOnce;
    }
    thread_ = std::thread([this] { Run(); });
}

void PeriodicWorker::Poke() {
    {
        const std::lock_guard<std::mutex> guard(lock_);
        poked_ = true;
    }
    wake_.notify_all();
}

void PeriodicWorker::Stop() {
    {
        const std::lock_guard<std::mutex> guard(lock_);
        quit_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void PeriodicWorker::Run() {
    std::unique_lock<std::mutex> wake(lock_);
    while (!quit_) {
        wake_.wait_for(wake, period_, [this] { return quit_ || poked_; });
        if (quit_) {
            break;
        }
        // Cleared before the task runs, so a Poke during the run survives and ends the next wait
        // at once; several such pokes bring one run.
        poked_ = false;
        wake.unlock();
        task_();
        wake.lock();
    }
}
