/*
 * Keeps one shared server connection going and the stream model in step with it. Once the
 * constructor has started the first attempt, state changes drive the rest: a ready context
 * attaches the model, a failed one detaches it and arms a timer, and OnRetry connects again. The
 * timer and the ending flag are shared with the loop's thread, so they are touched under the
 * loop's lock. WaitConnected and Sync block their caller.
 */
#include "engine/SoundServer.h"

#include "engine/PulseQuery.h"

#include <pulse/timeval.h>

#include <cstdlib>
#include <mutex>
#include <sys/time.h>

namespace {
std::mutex sharedLock;
std::weak_ptr<SoundServer> shared; // under sharedLock
} // namespace

std::string SoundServer::ServerAddress() {
    const char* address = std::getenv("PULSE_SERVER");
    return address ? address : "";
}

std::shared_ptr<SoundServer> SoundServer::Acquire() {
    // Held over both the check and the creation, so two threads asking at once get the same
    // session.
    const std::lock_guard<std::mutex> lock(sharedLock);
    std::shared_ptr<SoundServer> server = shared.lock();
    // A session belongs to the server it was made for: when the environment names another
    // one now, those who ask from now on share a session with that one.
    if (!server || server->address_ != ServerAddress()) {
        // The constructor is private, so std::make_shared could not reach it. Holders of a former
        // session keep it.
        server.reset(new SoundServer());
        shared = server;
    }
    return server;
}

SoundServer::SoundServer() : address_(ServerAddress()) {
    if (!loop_.Ok() || !context_.Get()) {
        return;
    }
    // Set before the first attempt so that none of its state changes is missed.
    context_.SetStateNotice(OnStateChanged, this);
    PulseLock lock(loop_);
    context_.Restart();
    if (!PA_CONTEXT_IS_GOOD(context_.State())) {
        ScheduleRetry();
    }
}

SoundServer::~SoundServer() {
    if (!loop_.Ok()) {
        return;
    }
    PulseLock lock(loop_);
    // Set first, so that a state change raised during the teardown neither attaches the model nor
    // arms a timer.
    ending_ = true;
    if (retry_ != nullptr) {
        loop_.Api()->time_free(retry_);
        retry_ = nullptr;
    }
    model_.DetachLocked();
    context_.SetStateNotice(nullptr, nullptr);
}

void SoundServer::OnStateChanged(void* user) {
    auto* self = static_cast<SoundServer*>(user);
    if (self->ending_) {
        return;
    }
    const pa_context_state_t state = self->context_.State();
    if (state == PA_CONTEXT_READY) {
        // Counted before the model attaches, so whatever runs during the attach already sees the
        // new number.
        self->generation_.fetch_add(1);
        self->model_.AttachLocked(self->context_);
    } else if (!PA_CONTEXT_IS_GOOD(state)) {
        // The server went (or never came): its streams went with it.
        self->model_.DetachLocked();
        self->ScheduleRetry();
    }
}

void SoundServer::ScheduleRetry() {
    // One failure can ask twice, through the state notice and through the check after Restart;
    // only one timer is armed.
    if (retry_ != nullptr) {
        return;
    }
    struct timeval when {};
    gettimeofday(&when, nullptr);
    pa_timeval_add(&when, static_cast<pa_usec_t>(kRetryMs) * PA_USEC_PER_MSEC);
    retry_ = loop_.Api()->time_new(loop_.Api(), &when, OnRetry, this);
}

void SoundServer::OnRetry(pa_mainloop_api* api, pa_time_event* event, const struct timeval*,
                          void* user) {
    auto* self = static_cast<SoundServer*>(user);
    api->time_free(event);
    // Cleared before Restart, or ScheduleRetry would take the spent timer for a pending one and
    // stop retrying.
    self->retry_ = nullptr;
    if (!self->ending_) {
        self->context_.Restart();
        if (!PA_CONTEXT_IS_GOOD(self->context_.State())) {
            self->ScheduleRetry();
        }
    }
}

bool SoundServer::WaitConnected(int timeoutMs) {
    if (!loop_.Ok()) {
        return false;
    }
    PulseLock lock(loop_);
    loop_.WaitUntil(
        [&] {
            const pa_context_state_t state = context_.State();
            return (state == PA_CONTEXT_READY && model_.Read()) || !PA_CONTEXT_IS_GOOD(state);
        },
        timeoutMs);
    // A reading cut short by a slow server still counts: what was not read comes with its
    // next events.
    return context_.State() == PA_CONTEXT_READY;
}

bool SoundServer::Connected() const {
    return context_.IsConnected();
}

bool SoundServer::Sync(int timeoutMs) {
    if (!loop_.Ok()) {
        return false;
    }
    PulseLock lock(loop_);
    // Each trip is given the full timeoutMs, so 500 allows two waits of 500.
    for (int trip = 0; trip < 2; ++trip) {
        if (context_.State() != PA_CONTEXT_READY ||
            !PulseQuery::Collect<pa_server_info>(
                loop_,
                [&](PulseQuery::CallbackFn<pa_server_info> callback, void* user) {
                    return pa_context_get_server_info(context_.Get(), callback, user);
                },
                [](const pa_server_info&) {}, timeoutMs)) {
            return false;
        }
    }
    return true;
}
