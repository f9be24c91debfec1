/*
 * Makes a pa_context, connects it with a bounded wait (Connect) or without waiting (Restart), and
 * takes its state changes and events through static callbacks on the loop's thread. OnStateChanged
 * renews subscriptions and wakes a waiting Connect; OnEvent hands events to the matching watches.
 * A watch can be added only while the connection is ready.
 */
#include "engine/PulseContext.h"

#include "engine/PulseProplist.h"

#include <pulse/introspect.h>
#include <pulse/operation.h>

namespace {

// An unconnected context counts as final too, since PA_CONTEXT_IS_GOOD covers only the states from
// connecting to ready.
bool IsFinalState(pa_context_state_t state) {
    return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
}

} // namespace

void PulseContext::ContextDeleter::operator()(pa_context* context) const {
    // Cleared first, because disconnecting changes the state and would call back into the owner.
    // The unref drops only our reference; streams hold their own.
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_set_subscribe_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
}

PulseContext::PulseContext(PulseMainloop& loop) : loop_(loop) {
    if (!loop_.Ok()) {
        return;
    }
    PulseLock lock(loop_);
    Create();
}

void PulseContext::Create() {
    const PulseProplist properties = ApplicationProperties();
    context_.reset(
        pa_context_new_with_proplist(loop_.Api(), kPulseApplicationName, properties.get()));
    // A new context has no subscriptions; with the former mask kept, Resubscribe would return
    // early and no events would come.
    subscribed_ = PA_SUBSCRIPTION_MASK_NULL;
    if (context_) {
        pa_context_set_state_callback(context_.get(), OnStateChanged, this);
    }
}

void PulseContext::SetStateNotice(EventFn changed, void* user) {
    PulseLock lock(loop_);
    stateChanged_ = changed;
    stateChangedUser_ = user;
}

void PulseContext::Restart() {
    Create();
    if (context_) {
        // Refused at once (no server socket), the connection is failed: State() says so.
        pa_context_connect(context_.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
    }
}

pa_context_state_t PulseContext::State() const {
    return context_ ? pa_context_get_state(context_.get()) : PA_CONTEXT_FAILED;
}

PulseContext::~PulseContext() {
    if (context_) {
        PulseLock lock(loop_);
        context_.reset();
    }
}

void PulseContext::OnStateChanged(pa_context* context, void* userdata) {
    auto* self = static_cast<PulseContext*>(userdata);
    if (context != self->context_.get()) {
        return;
    }
    if (pa_context_get_state(context) == PA_CONTEXT_READY && !self->watches_.empty()) {
        // A new connection after a Restart: its events are asked for again.
        self->Resubscribe();
    }
    if (self->stateChanged_) {
        self->stateChanged_(self->stateChangedUser_);
    }
    self->loop_.Signal();
}

bool PulseContext::Connect(int timeoutMs) {
    if (!context_) {
        return false;
    }
    PulseLock lock(loop_);
    // Only an unconnected context is connected here: one already on its way is just waited for,
    // and a failed one gives false at once.
    if (pa_context_get_state(context_.get()) == PA_CONTEXT_UNCONNECTED &&
        pa_context_connect(context_.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        return false;
    }
    loop_.WaitUntil([&] { return IsFinalState(pa_context_get_state(context_.get())); }, timeoutMs);
    return pa_context_get_state(context_.get()) == PA_CONTEXT_READY;
}

bool PulseContext::IsConnected() const {
    if (!context_) {
        return false;
    }
    PulseLock lock(loop_);
    return pa_context_get_state(context_.get()) == PA_CONTEXT_READY;
}

void PulseContext::OnEvent(pa_context*, pa_subscription_event_type_t type, uint32_t index,
                           void* userdata) {
    auto* self = static_cast<PulseContext*>(userdata);
    const unsigned facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    // Turns the facility number into its mask bit: a changed sink input has type 0x12, so facility
    // 2 and bit 0x04, PA_SUBSCRIPTION_MASK_SINK_INPUT.
    const unsigned bit = 1U << facility;
    // A watcher may add another one from its callback (the vector may grow): walk by index.
    for (size_t i = 0; i < self->watches_.size(); ++i) {
        const EventWatch watch = self->watches_[i];
        if ((watch.mask & bit) != 0) {
            watch.event(watch.user, type, index);
        }
    }
}

bool PulseContext::Resubscribe() {
    unsigned mask = PA_SUBSCRIPTION_MASK_NULL;
    for (const EventWatch& watch : watches_) {
        mask |= watch.mask;
    }
    // The server is never asked for less: a facility nobody watches is filtered here.
    mask |= subscribed_;
    // With 0x04 asked for, a new 0x80 watch gives 0x84 and a request; a second 0x80 watch needs
    // none.
    if (mask == subscribed_) {
        return true;
    }
    pa_context_set_subscribe_callback(context_.get(), OnEvent, this);
    // No callback is given, so true means the request was sent, not that the server agreed.
    pa_operation* operation = pa_context_subscribe(
        context_.get(), static_cast<pa_subscription_mask_t>(mask), nullptr, nullptr);
    if (!operation) {
        return false;
    }
    pa_operation_unref(operation);
    subscribed_ = mask;
    return true;
}

bool PulseContext::AddEventWatch(pa_subscription_mask_t mask, SubscriptionFn event, void* user) {
    if (!context_ || event == nullptr || pa_context_get_state(context_.get()) != PA_CONTEXT_READY) {
        return false;
    }
    // Keeps one watch per `user`: adding again replaces the former mask and function.
    RemoveEventWatch(user);
    watches_.push_back(EventWatch{mask, event, user});
    return Resubscribe();
}

// The server is not told: events of a facility left without watchers still arrive, and OnEvent
// drops them.
void PulseContext::RemoveEventWatch(void* user) {
    for (auto it = watches_.begin(); it != watches_.end();) {
        it = it->user == user ? watches_.erase(it) : it + 1;
    }
}
