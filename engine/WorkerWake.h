#pragma once
// Wakes the engine's worker when there is something to do (a captured block arrived, a stop
// was requested) instead of letting it poll. Notify never waits on a lock, so capture
// callbacks may call it. A notification can slip in just before the worker goes to sleep;
// the worker's waits are therefore bounded, and such a slip costs at most one bound.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class WorkerWake {
public:
    // Any thread.
    void Notify() {
        sequence_.fetch_add(1, std::memory_order_acq_rel);
        wake_.notify_one();
    }
    // The count of notifications so far: read it before looking for work.
    uint64_t Sequence() const { return sequence_.load(std::memory_order_acquire); }
    // Worker: sleeps until a notification after `seen`, or for at most `maxWait`.
    void WaitAfter(uint64_t seen, std::chrono::nanoseconds maxWait) {
        std::unique_lock<std::mutex> guard(lock_);
        wake_.wait_for(guard, maxWait, [this, seen] { return Sequence() != seen; });
    }

private:
    std::atomic<uint64_t> sequence_{0};
    std::mutex lock_;
    std::condition_variable wake_;
};
