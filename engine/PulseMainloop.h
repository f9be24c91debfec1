#pragma once
// Owns a libpulse threaded main loop: its thread runs the callbacks of every context and
// stream made on it. Callers lock the loop (PulseLock) around any libpulse call and wait on
// it with a deadline, so a server that stops answering never holds a caller for longer
// than the timeout. Never lock or wait from inside a callback (they already run locked).
#include <pulse/thread-mainloop.h>

#include <memory>

class PulseMainloop {
public:
    PulseMainloop();
    ~PulseMainloop();
    PulseMainloop(const PulseMainloop&) = delete;
    PulseMainloop& operator=(const PulseMainloop&) = delete;

    // False when the loop could not be made or its thread not started.
    bool Ok() const { return loop_ != nullptr && running_; }
    pa_mainloop_api* Api() const;

    void Lock();
    void Unlock();
    // Wakes every waiter; called from callbacks on the loop's thread.
    void Signal();
    // With the lock held: waits until `done()` is true or `timeoutMs` passed; returns done().
    template <class Done> bool WaitUntil(Done done, int timeoutMs) {
        const long long deadline = NowMs() + timeoutMs;
        while (!done()) {
            const long long leftMs = deadline - NowMs();
            if (leftMs <= 0) {
                return done();
            }
            WaitAtMost(leftMs);
        }
        return true;
    }

private:
    struct LoopDeleter {
        void operator()(pa_threaded_mainloop* loop) const;
    };
    static long long NowMs();
    // With the lock held: one wait that a Signal or a timer of `timeoutMs` ends.
    void WaitAtMost(long long timeoutMs);

    std::unique_ptr<pa_threaded_mainloop, LoopDeleter> loop_;
    bool running_ = false;
};

// Holds the loop's lock for a scope.
class PulseLock {
public:
    explicit PulseLock(PulseMainloop& loop) : loop_(loop) { loop_.Lock(); }
    ~PulseLock() { loop_.Unlock(); }
    PulseLock(const PulseLock&) = delete;
    PulseLock& operator=(const PulseLock&) = delete;

private:
    PulseMainloop& loop_;
};
