#include "engine/ServerStreams.h"

#include <pulse/operation.h>

#include <cstring>
#include <string>
#include <unistd.h>

namespace {

constexpr auto kWatchedFacilities = static_cast<pa_subscription_mask_t>(
    PA_SUBSCRIPTION_MASK_SINK_INPUT | PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT |
    PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER);

std::string Property(const pa_proplist* list, const char* key) {
    const char* value = list ? pa_proplist_gets(list, key) : nullptr;
    return value ? value : "";
}

const std::string& OwnProcessId() {
    static const std::string id = std::to_string(static_cast<long>(getpid()));
    return id;
}

void ReadProperties(ServerStream& stream, const pa_proplist* list) {
    stream.applicationName = Property(list, PA_PROP_APPLICATION_NAME);
    stream.applicationIconName = Property(list, PA_PROP_APPLICATION_ICON_NAME);
    stream.processBinary = Property(list, PA_PROP_APPLICATION_PROCESS_BINARY);
    stream.processId = Property(list, PA_PROP_APPLICATION_PROCESS_ID);
    stream.applicationId = Property(list, PA_PROP_APPLICATION_ID);
    stream.mediaRole = Property(list, PA_PROP_MEDIA_ROLE);
    stream.mediaName = Property(list, PA_PROP_MEDIA_NAME);
    stream.ours = !stream.processId.empty() && stream.processId == OwnProcessId();
}

} // namespace

ServerStreams::ServerStreams(IServerStreamsListener* listener) : listener_(listener) {}

ServerStreams::~ServerStreams() {
    Detach();
}

bool ServerStreams::Attach(PulseContext& context, int timeoutMs) {
    Detach();
    if (!context.Get()) {
        return false;
    }
    PulseLock lock(context.Loop());
    if (pa_context_get_state(context.Get()) != PA_CONTEXT_READY) {
        return false;
    }
    context_ = &context;
    // Events first, then the lists: a stream that comes or goes while they are read is
    // asked about again after them (the server answers in order).
    const bool watching = context.AddEventWatch(kWatchedFacilities, OnEvent, this);
    pa_context* c = context.Get();
    // Devices before streams, so that every stream finds its device.
    pa_operation* lists[] = {
        pa_context_get_server_info(c, OnServer, this),
        pa_context_get_sink_info_list(c, OnSink, this),
        pa_context_get_source_info_list(c, OnSource, this),
        pa_context_get_sink_input_info_list(c, OnSinkInput, this),
        pa_context_get_source_output_info_list(c, OnSourceOutput, this),
    };
    bool sent = true;
    for (pa_operation* operation : lists) {
        if (operation) {
            pa_operation_ref(operation);
        }
        sent = pending_.Add(operation) && sent;
    }
    const bool read = context.Loop().WaitUntil(
        [&] {
            for (pa_operation* operation : lists) {
                if (operation && pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
                    return false;
                }
            }
            return true;
        },
        timeoutMs);
    for (pa_operation* operation : lists) {
        if (operation) {
            pa_operation_unref(operation);
        }
    }
    return watching && sent && read;
}

void ServerStreams::Detach() {
    std::map<Key, ServerStream> gone;
    if (context_) {
        PulseLock lock(context_->Loop());
        // Holding the lock no callback runs; with the questions cancelled and the watch
        // removed none will again.
        pending_.CancelAll();
        context_->RemoveEventWatch(this);
        context_ = nullptr;
        sinks_.clear();
        sources_.clear();
        const std::lock_guard<std::mutex> table(tableLock_);
        gone.swap(streams_);
        defaultSource_.clear();
    }
    if (listener_) {
        for (const auto& [key, stream] : gone) {
            listener_->StreamRemoved(stream);
        }
    }
}

std::vector<ServerStream> ServerStreams::Snapshot() const {
    const std::lock_guard<std::mutex> lock(tableLock_);
    std::vector<ServerStream> all;
    all.reserve(streams_.size());
    for (const auto& [key, stream] : streams_) {
        all.push_back(stream);
    }
    return all;
}

std::string ServerStreams::DefaultSource() const {
    const std::lock_guard<std::mutex> lock(tableLock_);
    return defaultSource_;
}

std::optional<ServerStream> ServerStreams::Find(ServerStream::Kind kind, uint32_t index) const {
    const std::lock_guard<std::mutex> lock(tableLock_);
    const auto it = streams_.find(Key{kind, index});
    if (it == streams_.end()) {
        return std::nullopt;
    }
    return it->second;
}

void ServerStreams::OnEvent(void* user, pa_subscription_event_type_t type, uint32_t index) {
    auto* self = static_cast<ServerStreams*>(user);
    if (!self->context_) {
        return;
    }
    pa_context* c = self->context_->Get();
    const unsigned facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const bool removed = (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE;
    switch (facility) {
    case PA_SUBSCRIPTION_EVENT_SINK_INPUT:
        if (removed) {
            self->Remove(ServerStream::Kind::Playback, index);
        } else {
            self->pending_.Add(pa_context_get_sink_input_info(c, index, OnSinkInput, self));
        }
        break;
    case PA_SUBSCRIPTION_EVENT_SOURCE_OUTPUT:
        if (removed) {
            self->Remove(ServerStream::Kind::Record, index);
        } else {
            self->pending_.Add(pa_context_get_source_output_info(c, index, OnSourceOutput, self));
        }
        break;
    case PA_SUBSCRIPTION_EVENT_SINK:
        if (removed) {
            self->sinks_.erase(index);
            self->DeviceChanged(true, index);
        } else {
            self->pending_.Add(pa_context_get_sink_info_by_index(c, index, OnSink, self));
        }
        break;
    case PA_SUBSCRIPTION_EVENT_SOURCE:
        if (removed) {
            self->sources_.erase(index);
            self->DeviceChanged(false, index);
        } else {
            self->pending_.Add(pa_context_get_source_info_by_index(c, index, OnSource, self));
        }
        break;
    case PA_SUBSCRIPTION_EVENT_SERVER:
        self->pending_.Add(pa_context_get_server_info(c, OnServer, self));
        break;
    default:
        break;
    }
}

void ServerStreams::OnServer(pa_context*, const pa_server_info* info, void* user) {
    auto* self = static_cast<ServerStreams*>(user);
    if (info) {
        const std::lock_guard<std::mutex> lock(self->tableLock_);
        self->defaultSource_ = info->default_source_name ? info->default_source_name : "";
    }
    OnListDone(user);
}

void ServerStreams::OnListDone(void* user) {
    // The end of a list or of one answer (a stream gone meanwhile ends with an error): Attach
    // may be waiting for it.
    auto* self = static_cast<ServerStreams*>(user);
    if (self->context_) {
        self->context_->Loop().Signal();
    }
}

void ServerStreams::OnSinkInput(pa_context*, const pa_sink_input_info* info, int eol, void* user) {
    auto* self = static_cast<ServerStreams*>(user);
    if (eol != 0 || !info) {
        OnListDone(user);
        return;
    }
    ServerStream stream;
    stream.kind = ServerStream::Kind::Playback;
    stream.index = info->index;
    stream.device = info->sink;
    stream.corked = info->corked != 0;
    ReadProperties(stream, info->proplist);
    self->Resolve(stream);
    self->Store(std::move(stream));
}

void ServerStreams::OnSourceOutput(pa_context*, const pa_source_output_info* info, int eol,
                                   void* user) {
    auto* self = static_cast<ServerStreams*>(user);
    if (eol != 0 || !info) {
        OnListDone(user);
        return;
    }
    ServerStream stream;
    stream.kind = ServerStream::Kind::Record;
    stream.index = info->index;
    stream.device = info->source;
    stream.corked = info->corked != 0;
    ReadProperties(stream, info->proplist);
    stream.peakDetect =
        (info->resample_method && std::strcmp(info->resample_method, "peaks") == 0) ||
        Property(info->proplist, "stream.monitor") == "true";
    self->Resolve(stream);
    self->Store(std::move(stream));
}

void ServerStreams::OnSink(pa_context*, const pa_sink_info* info, int eol, void* user) {
    auto* self = static_cast<ServerStreams*>(user);
    if (eol != 0 || !info) {
        OnListDone(user);
        return;
    }
    Sink& sink = self->sinks_[info->index];
    sink.name = info->name ? info->name : "";
    sink.monitorSource = info->monitor_source_name ? info->monitor_source_name : "";
    self->DeviceChanged(true, info->index);
}

void ServerStreams::OnSource(pa_context*, const pa_source_info* info, int eol, void* user) {
    auto* self = static_cast<ServerStreams*>(user);
    if (eol != 0 || !info) {
        OnListDone(user);
        return;
    }
    Source& source = self->sources_[info->index];
    source.name = info->name ? info->name : "";
    source.monitor = info->monitor_of_sink != PA_INVALID_INDEX;
    self->DeviceChanged(false, info->index);
}

void ServerStreams::Resolve(ServerStream& stream) const {
    stream.deviceName.clear();
    stream.monitorSource.clear();
    stream.onMonitor = false;
    if (stream.kind == ServerStream::Kind::Playback) {
        if (const auto it = sinks_.find(stream.device); it != sinks_.end()) {
            stream.deviceName = it->second.name;
            stream.monitorSource = it->second.monitorSource;
        }
    } else if (const auto it = sources_.find(stream.device); it != sources_.end()) {
        stream.deviceName = it->second.name;
        stream.onMonitor = it->second.monitor;
    }
}

void ServerStreams::Store(ServerStream stream) {
    bool added = false;
    {
        const std::lock_guard<std::mutex> lock(tableLock_);
        auto [it, inserted] = streams_.try_emplace(Key{stream.kind, stream.index}, stream);
        if (!inserted) {
            if (it->second == stream) {
                return;
            }
            it->second = stream;
        }
        added = inserted;
    }
    if (listener_) {
        if (added) {
            listener_->StreamAdded(stream);
        } else {
            listener_->StreamChanged(stream);
        }
    }
}

void ServerStreams::Remove(ServerStream::Kind kind, uint32_t index) {
    ServerStream stream;
    {
        const std::lock_guard<std::mutex> lock(tableLock_);
        const auto it = streams_.find(Key{kind, index});
        if (it == streams_.end()) {
            return;
        }
        stream = std::move(it->second);
        streams_.erase(it);
    }
    if (listener_) {
        listener_->StreamRemoved(stream);
    }
}

void ServerStreams::DeviceChanged(bool sink, uint32_t index) {
    const ServerStream::Kind kind =
        sink ? ServerStream::Kind::Playback : ServerStream::Kind::Record;
    std::vector<ServerStream> affected;
    {
        const std::lock_guard<std::mutex> lock(tableLock_);
        for (const auto& [key, stream] : streams_) {
            if (key.kind == kind && stream.device == index) {
                affected.push_back(stream);
            }
        }
    }
    for (ServerStream& stream : affected) {
        Resolve(stream);
        Store(std::move(stream));
    }
}
