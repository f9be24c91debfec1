/*
 * Runs a libpulse loop on its own thread and adds a deadline to pa_threaded_mainloop_wait, which
 * has none: WaitAtMost arms a timer whose callback signals the loop, so either an event or the
 * timer wakes the waiter.
 */
#include "engine/PulseMainloop.h"

#include <pulse/mainloop-api.h>
#include <pulse/timeval.h>

#include <chrono>
#include <sys/time.h>

void PulseMainloop::LoopDeleter::operator()(pa_threaded_mainloop* loop) const {
    pa_threaded_mainloop_free(loop);
}

PulseMainloop::PulseMainloop() : loop_(pa_threaded_mainloop_new()) {
    if (loop_) {
        running_ = pa_threaded_mainloop_start(loop_.get()) == 0;
    }
}

PulseMainloop::~PulseMainloop() {
    if (loop_ && running_) {
        // Joins the loop's thread, so the caller must not hold the lock; loop_ is freed after this
        // body.
        pa_threaded_mainloop_stop(loop_.get());
    }
}

pa_mainloop_api* PulseMainloop::Api() const {
    return loop_ ? pa_threaded_mainloop_get_api(loop_.get()) : nullptr;
}

void PulseMainloop::Lock() {
    if (loop_) {
        pa_threaded_mainloop_lock(loop_.get());
    }
}

void PulseMainloop::Unlock() {
    if (loop_) {
        pa_threaded_mainloop_unlock(loop_.get());
    }
}

void PulseMainloop::Signal() {
    if (loop_) {
        pa_threaded_mainloop_signal(loop_.get(), 0);
    }
}

long long PulseMainloop::NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

namespace {
void WakeWaiters(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
    static_cast<PulseMainloop*>(userdata)->Signal();
}
} // namespace

void PulseMainloop::WaitAtMost(long long timeoutMs) {
    if (!loop_ || !running_) {
        return;
    }
    pa_mainloop_api* api = Api();
    struct timeval when {};
    // Wall-clock time, as time_new expects; a timeout of 1500 ms adds 1500000 microseconds.
    gettimeofday(&when, nullptr);
    pa_timeval_add(&when, static_cast<pa_usec_t>(timeoutMs) * PA_USEC_PER_MSEC);
    pa_time_event* timer = api->time_new(api, &when, WakeWaiters, this);
    // Gives up the lock while waiting and holds it again on return.
    pa_threaded_mainloop_wait(loop_.get());
    // Freed even when a Signal came first, or the timer would still fire later.
    if (timer) {
        api->time_free(timer);
    }
}
