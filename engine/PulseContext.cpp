#include "engine/PulseContext.h"

#include "engine/PulseProplist.h"

#include <pulse/introspect.h>
#include <pulse/operation.h>

namespace {

bool IsFinalState(pa_context_state_t state) {
    return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
}

// Runs one introspection operation to its end (or the deadline) with the loop locked.
// A late reply after a timeout lands in the cancelled operation and is dropped.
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

// One question about the server's defaults and then about one sink's monitor or one source.
struct DeviceQuery {
    PulseMainloop* loop = nullptr;
    bool serverDone = false;
    std::string defaultSink;
    std::string defaultSource;
    bool deviceDone = false;
    bool found = false;
    PulseSourceInfo source; // the monitor of the sink, or the source asked about
};

void OnContextServerInfo(pa_context*, const pa_server_info* info, void* userdata) {
    auto* query = static_cast<DeviceQuery*>(userdata);
    if (info && info->default_sink_name) {
        query->defaultSink = info->default_sink_name;
    }
    if (info && info->default_source_name) {
        query->defaultSource = info->default_source_name;
    }
    query->serverDone = true;
    query->loop->Signal();
}

void OnSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
    auto* query = static_cast<DeviceQuery*>(userdata);
    if (eol != 0 || !info) {
        query->deviceDone = true;
        query->loop->Signal();
        return;
    }
    if (info->monitor_source_name && info->monitor_source_name[0] != '\0') {
        query->found = true;
        query->source.name = info->monitor_source_name;
        query->source.isMonitor = true;
        query->source.sampleRate = static_cast<int>(info->sample_spec.rate);
        query->source.channels = info->sample_spec.channels;
    }
}

void OnContextSourceInfo(pa_context*, const pa_source_info* info, int eol, void* userdata) {
    auto* query = static_cast<DeviceQuery*>(userdata);
    if (eol != 0 || !info) {
        query->deviceDone = true;
        query->loop->Signal();
        return;
    }
    query->found = true;
    query->source.name = info->name ? info->name : "";
    query->source.description = info->description ? info->description : "";
    query->source.isMonitor = info->monitor_of_sink != PA_INVALID_INDEX;
    query->source.sampleRate = static_cast<int>(info->sample_spec.rate);
    query->source.channels = info->sample_spec.channels;
}

} // namespace

void PulseContext::ContextDeleter::operator()(pa_context* context) const {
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
    const PulseProplist properties = ApplicationProperties();
    context_.reset(
        pa_context_new_with_proplist(loop_.Api(), kPulseApplicationName, properties.get()));
    if (context_) {
        pa_context_set_state_callback(context_.get(), OnStateChanged, &loop_);
    }
}

PulseContext::~PulseContext() {
    if (context_) {
        PulseLock lock(loop_);
        context_.reset();
    }
}

void PulseContext::OnStateChanged(pa_context*, void* userdata) {
    static_cast<PulseMainloop*>(userdata)->Signal();
}

bool PulseContext::Connect(int timeoutMs) {
    if (!context_) {
        return false;
    }
    PulseLock lock(loop_);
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

namespace {

// Asks a ready context for the server's defaults; the caller holds the loop's lock.
bool QueryServerInfo(PulseMainloop& loop, pa_context* context, DeviceQuery& query, int timeoutMs) {
    if (pa_context_get_state(context) != PA_CONTEXT_READY) {
        return false;
    }
    query.loop = &loop;
    return Complete(
        loop, pa_context_get_server_info(context, OnContextServerInfo, &query),
        [&] { return query.serverDone; }, timeoutMs);
}

bool HasFormat(const DeviceQuery& query) {
    return query.found && query.source.sampleRate > 0 && query.source.channels > 0;
}

// Asks, with the loop locked, about the sink (`sink` true) or source called `name`.
std::optional<PulseSourceInfo> AskDevice(PulseMainloop& loop, pa_context* context, bool sink,
                                         const std::string& name, int timeoutMs) {
    if (name.empty()) {
        return std::nullopt;
    }
    DeviceQuery query;
    query.loop = &loop;
    pa_operation* operation =
        sink ? pa_context_get_sink_info_by_name(context, name.c_str(), OnSinkInfo, &query)
             : pa_context_get_source_info_by_name(context, name.c_str(), OnContextSourceInfo,
                                                  &query);
    if (!Complete(
            loop, operation, [&] { return query.deviceDone; }, timeoutMs) ||
        !HasFormat(query)) {
        return std::nullopt;
    }
    return query.source;
}

} // namespace

std::optional<PulseSourceInfo> PulseContext::DefaultSinkMonitor(int timeoutMs) {
    if (!context_) {
        return std::nullopt;
    }
    PulseLock lock(loop_);
    DeviceQuery query;
    if (!QueryServerInfo(loop_, context_.get(), query, timeoutMs)) {
        return std::nullopt;
    }
    return AskDevice(loop_, context_.get(), true, query.defaultSink, timeoutMs);
}

std::optional<PulseSourceInfo> PulseContext::DefaultSource(int timeoutMs) {
    if (!context_) {
        return std::nullopt;
    }
    PulseLock lock(loop_);
    DeviceQuery query;
    if (!QueryServerInfo(loop_, context_.get(), query, timeoutMs)) {
        return std::nullopt;
    }
    return AskDevice(loop_, context_.get(), false, query.defaultSource, timeoutMs);
}

std::optional<PulseSourceInfo> PulseContext::SourceNamed(const std::string& name, int timeoutMs) {
    if (!context_) {
        return std::nullopt;
    }
    PulseLock lock(loop_);
    if (pa_context_get_state(context_.get()) != PA_CONTEXT_READY) {
        return std::nullopt;
    }
    return AskDevice(loop_, context_.get(), false, name, timeoutMs);
}

namespace {

struct SourceListQuery {
    PulseMainloop* loop = nullptr;
    bool done = false;
    std::vector<PulseSourceInfo> sources;
};

void OnSourceListEntry(pa_context*, const pa_source_info* info, int eol, void* userdata) {
    auto* query = static_cast<SourceListQuery*>(userdata);
    if (eol != 0 || !info) {
        query->done = true;
        query->loop->Signal();
        return;
    }
    PulseSourceInfo source;
    source.name = info->name ? info->name : "";
    source.description = info->description ? info->description : "";
    source.sampleRate = static_cast<int>(info->sample_spec.rate);
    source.channels = info->sample_spec.channels;
    source.isMonitor = info->monitor_of_sink != PA_INVALID_INDEX;
    query->sources.push_back(std::move(source));
}

} // namespace

std::vector<PulseSourceInfo> PulseContext::Sources(int timeoutMs) {
    if (!context_) {
        return {};
    }
    PulseLock lock(loop_);
    if (pa_context_get_state(context_.get()) != PA_CONTEXT_READY) {
        return {};
    }
    SourceListQuery query;
    query.loop = &loop_;
    if (!Complete(
            loop_, pa_context_get_source_info_list(context_.get(), OnSourceListEntry, &query),
            [&] { return query.done; }, timeoutMs)) {
        return {};
    }
    return std::move(query.sources);
}

void PulseContext::OnEvent(pa_context*, pa_subscription_event_type_t type, uint32_t index,
                           void* userdata) {
    auto* self = static_cast<PulseContext*>(userdata);
    const unsigned facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    if (facility == PA_SUBSCRIPTION_EVENT_SERVER && self->serverChanged_) {
        self->serverChanged_(self->serverChangedUser_);
    }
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
    unsigned mask = serverChanged_ ? PA_SUBSCRIPTION_MASK_SERVER : PA_SUBSCRIPTION_MASK_NULL;
    for (const EventWatch& watch : watches_) {
        mask |= watch.mask;
    }
    // The server is never asked for less: a facility nobody watches is filtered here.
    mask |= subscribed_;
    if (mask == subscribed_) {
        return true;
    }
    pa_context_set_subscribe_callback(context_.get(), OnEvent, this);
    pa_operation* operation = pa_context_subscribe(
        context_.get(), static_cast<pa_subscription_mask_t>(mask), nullptr, nullptr);
    if (!operation) {
        return false;
    }
    pa_operation_unref(operation);
    subscribed_ = mask;
    return true;
}

bool PulseContext::WatchServerChanges(EventFn changed, void* user) {
    if (!context_) {
        return false;
    }
    PulseLock lock(loop_);
    if (pa_context_get_state(context_.get()) != PA_CONTEXT_READY) {
        return false;
    }
    serverChanged_ = changed;
    serverChangedUser_ = user;
    return Resubscribe();
}

void PulseContext::UnwatchServerChanges() {
    PulseLock lock(loop_);
    serverChanged_ = nullptr;
    serverChangedUser_ = nullptr;
}

bool PulseContext::AddEventWatch(pa_subscription_mask_t mask, SubscriptionFn event, void* user) {
    if (!context_ || event == nullptr || pa_context_get_state(context_.get()) != PA_CONTEXT_READY) {
        return false;
    }
    RemoveEventWatch(user);
    watches_.push_back(EventWatch{mask, event, user});
    return Resubscribe();
}

void PulseContext::RemoveEventWatch(void* user) {
    for (auto it = watches_.begin(); it != watches_.end();) {
        it = it->user == user ? watches_.erase(it) : it + 1;
    }
}
