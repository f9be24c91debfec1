#pragma once
// A thread of its own that runs one task when poked and otherwise every period, until it is
// stopped: the loop by which the level meters and the capture of chosen applications keep
// their streams in line with the server's. The task runs without the worker's lock held, so
// it may wait on the server, and a Poke during a run brings another run right after it.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class PeriodicWorker {
public:
    PeriodicWorker() = default;
    ~PeriodicWorker();
    PeriodicWorker(const PeriodicWorker&) = delete;
    PeriodicWorker& operator=(const PeriodicWorker&) = delete;

    // Starts the thread (stopping a running one first). With `runAtOnce` the task's first
    // run comes at once, otherwise after the first period.
    void Start(std::function<void()> task, std::chrono::milliseconds period, bool runAtOnce);
    // The task runs again as soon as the thread is free.
    void Poke();
    // Ends the thread, after the run in progress. Not from the task itself.
    void Stop();

private:
    void Run();

    std::function<void()> task_;
    std::chrono::milliseconds period_{0};
    std::mutex lock_; // guards the two flags; never held while the task runs
    std::condition_variable wake_;
    bool poked_ = false;
    bool quit_ = false;
    std::thread thread_;
};
