#pragma once
// Asking the sound server about something and collecting its answer: libpulse calls an info
// callback once per entry of a list (once for the server's own facts) and once more at the
// end of the list; the answer is complete then. Two ways to use it, both with the loop's lock
// held:
//   - PulseQuery::Collect waits (off the loop's thread) until the end of the list or the
//     timeout, handing every entry to a function as it comes;
//   - PulseQuery::Forward<...> is the info callback of a request whose answers are handled on
//     the loop's thread by an object's member functions: one per entry, one at the end.
// A request that timed out is cancelled: a late answer never reaches a caller that has gone.
#include "engine/PulseMainloop.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/operation.h>

namespace PulseQuery {

// The info callback libpulse takes for answers about `Info`.
template <class Info> struct Callback {
    using Type = void (*)(pa_context*, const Info*, int eol, void* user);
};
template <> struct Callback<pa_server_info> {
    using Type = void (*)(pa_context*, const pa_server_info*, void* user);
};
template <class Info> using CallbackFn = typename Callback<Info>::Type;

// Runs `operation` to its end (or the timeout) with the loop locked; false when it did not
// end in time or could not be sent. Takes over the caller's reference.
template <class Done>
bool Complete(PulseMainloop& loop, pa_operation* operation, Done done, int timeoutMs) {
    if (!operation) {
        return false;
    }
    const bool finished = loop.WaitUntil(
        [&] { return done() || pa_operation_get_state(operation) != PA_OPERATION_RUNNING; },
        timeoutMs);
    if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
        pa_operation_cancel(operation);
    }
    pa_operation_unref(operation);
    return finished && done();
}

namespace detail {
template <class Info, class Entry> struct Call {
    PulseMainloop* loop = nullptr;
    Entry* entry = nullptr;
    bool done = false;
    void End() {
        done = true;
        loop->Signal();
    }
    static void OnAnswer(pa_context*, const Info* info, int eol, void* user) {
        auto* call = static_cast<Call*>(user);
        if (eol != 0 || info == nullptr) {
            call->End();
            return;
        }
        (*call->entry)(*info);
    }
};
template <class Entry> struct Call<pa_server_info, Entry> {
    PulseMainloop* loop = nullptr;
    Entry* entry = nullptr;
    bool done = false;
    static void OnAnswer(pa_context*, const pa_server_info* info, void* user) {
        auto* call = static_cast<Call*>(user);
        if (info != nullptr) {
            (*call->entry)(*info);
        }
        call->done = true;
        call->loop->Signal();
    }
};
} // namespace detail

// With the loop's lock held, off the loop's thread: sends `request(callback, user)` (e.g. a
// lambda around pa_context_get_source_info_list), hands every entry of the answer to
// `entry(const Info&)` and returns once the answer is complete (true), or false when it could
// not be sent or did not complete within `timeoutMs`.
template <class Info, class Request, class Entry>
bool Collect(PulseMainloop& loop, Request request, Entry entry, int timeoutMs) {
    detail::Call<Info, Entry> call;
    call.loop = &loop;
    call.entry = &entry;
    pa_operation* operation = request(&detail::Call<Info, Entry>::OnAnswer, &call);
    return Complete(
        loop, operation, [&] { return call.done; }, timeoutMs);
}

// The info callback for answers handled on the loop's thread by `owner` (the request's user
// pointer): `OnEntry(const Info&)` for every entry, `OnEnd()` at the end of the answer (also
// when it failed, as for an entry that went meanwhile).
template <class Info, class Owner, void (Owner::*OnEntry)(const Info&), void (Owner::*OnEnd)()>
void Forward(pa_context*, const Info* info, int eol, void* user) {
    auto* owner = static_cast<Owner*>(user);
    if (eol != 0 || info == nullptr) {
        (owner->*OnEnd)();
        return;
    }
    (owner->*OnEntry)(*info);
}

// The same for the server's own facts, which come in one answer.
template <class Owner, void (Owner::*OnEntry)(const pa_server_info&), void (Owner::*OnEnd)()>
void ForwardServer(pa_context*, const pa_server_info* info, void* user) {
    auto* owner = static_cast<Owner*>(user);
    if (info != nullptr) {
        (owner->*OnEntry)(*info);
    }
    (owner->*OnEnd)();
}

} // namespace PulseQuery
