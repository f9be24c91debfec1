/*
 * Mirrors the sound server's devices and streams in local tables and reports differences to
 * listeners. Attaching subscribes to events and then asks for the full lists; later events either
 * remove an entry at once or ask for it again, and the answers come back through the On...
 * callbacks. A stream answer passes through Resolve, which adds facts of its device, and Store,
 * which reports it; a device answer sends the streams on that device the same way. The loop's lock
 * keeps callbacks and listener changes apart, while tableLock_ guards the tables for readers on
 * other threads. It is released before listeners are called, because they may query the tables.
 */
#include "engine/ServerStreams.h"

#include "engine/PulseQuery.h"

#include <pulse/operation.h>

#include <algorithm>

#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Device events are watched beside stream events because a stored stream carries its device's name
// and monitor facts, which go stale when the device changes.
constexpr auto kWatchedFacilities = static_cast<pa_subscription_mask_t>(
    PA_SUBSCRIPTION_MASK_SINK_INPUT | PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT |
    PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER);

std::string Property(const pa_proplist* list, const char* key) {
    const char* value = list ? pa_proplist_gets(list, key) : nullptr;
    // A missing list or key becomes an empty string; building a std::string from null would be
    // undefined.
    return value ? value : "";
}

// Kept as text because the server hands out process ids as text properties.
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
    // A stream that states no process id does not count as ours.
    stream.ours = !stream.processId.empty() && stream.processId == OwnProcessId();
}

} // namespace

ServerStreams::ServerStreams(IServerStreamsListener* listener) : listener_(listener) {}

ServerStreams::~ServerStreams() {
    Detach();
}

// Takes the loop's lock itself, whereas AttachLocked expects it held. False can also mean that the
// lists were not finished in time; the attachment then stays and later answers still fill the
// tables.
bool ServerStreams::Attach(PulseContext& context, int timeoutMs) {
    Detach();
    if (!context.Get()) {
        return false;
    }
    PulseLock lock(context.Loop());
    if (!AttachLocked(context)) {
        return false;
    }
    return context.Loop().WaitUntil([&] { return Read(); }, timeoutMs);
}

bool ServerStreams::AttachLocked(PulseContext& context) {
    DetachLocked();
    if (!context.Get() || pa_context_get_state(context.Get()) != PA_CONTEXT_READY) {
        return false;
    }
    // Set before the watch is added, since OnEvent ignores events while it is null. The context is
    // not owned and must stay valid until the detach.
    context_ = &context;
    // Events first, then the lists: a stream that comes or goes while they are read is
    // asked about again after them (the server answers in order).
    const bool watching = context.AddEventWatch(kWatchedFacilities, OnEvent, this);
    pa_context* c = context.Get();
    using namespace PulseQuery;
    // Devices before streams, so that every stream finds its device.
    pa_operation* lists[] = {
        pa_context_get_server_info(
            c, ForwardServer<ServerStreams, &ServerStreams::OnServer, &ServerStreams::OnAnswerDone>,
            this),
        pa_context_get_sink_info_list(c,
                                      Forward<pa_sink_info, ServerStreams, &ServerStreams::OnSink,
                                              &ServerStreams::OnAnswerDone>,
                                      this),
        pa_context_get_source_info_list(
            c,
            Forward<pa_source_info, ServerStreams, &ServerStreams::OnSource,
                    &ServerStreams::OnAnswerDone>,
            this),
        pa_context_get_sink_input_info_list(
            c,
            Forward<pa_sink_input_info, ServerStreams, &ServerStreams::OnSinkInput,
                    &ServerStreams::OnAnswerDone>,
            this),
        pa_context_get_source_output_info_list(
            c,
            Forward<pa_source_output_info, ServerStreams, &ServerStreams::OnSourceOutput,
                    &ServerStreams::OnAnswerDone>,
            this),
    };
    bool sent = true;
    for (pa_operation* operation : lists) {
        if (operation) {
            // A reference of its own keeps the operation's state readable for Read, whatever
            // pending_ does with it; DetachLocked gives it back.
            reading_.push_back(pa_operation_ref(operation));
        }
        // Add stands first so that a failed request does not keep the following ones from being
        // registered.
        sent = pending_.Add(operation) && sent;
    }
    return watching && sent;
}

// Cancelled operations count as finished too, so a wait ends when the connection fails. With no
// operations the answer is true.
bool ServerStreams::Read() const {
    return std::none_of(reading_.begin(), reading_.end(), [](pa_operation* operation) {
        return pa_operation_get_state(operation) == PA_OPERATION_RUNNING;
    });
}

void ServerStreams::Detach() {
    if (context_) {
        PulseLock lock(context_->Loop());
        // Listeners get their removal reports while the loop's lock is still held.
        DetachLocked();
    }
}

void ServerStreams::DetachLocked() {
    std::map<Key, ServerStream> gone;
    if (context_) {
        // Holding the lock no callback runs; with the questions cancelled and the watch
        // removed none will again.
        pending_.CancelAll();
        for (pa_operation* operation : reading_) {
            pa_operation_unref(operation);
        }
        reading_.clear();
        context_->RemoveEventWatch(this);
        // From here on Detach has nothing to do and OnEvent returns at once.
        context_ = nullptr;
        const std::lock_guard<std::mutex> table(tableLock_);
        // The streams are moved out and the table lock ends with this block, so a listener that
        // calls Snapshot during its report neither deadlocks nor finds the removed streams.
        gone.swap(streams_);
        sinks_.clear();
        sources_.clear();
        defaultSink_.clear();
        defaultSource_.clear();
        serverName_.clear();
    }
    for (const auto& [key, stream] : gone) {
        if (listener_) {
            listener_->StreamRemoved(stream);
        }
        for (size_t i = 0; i < listeners_.size(); ++i) {
            listeners_[i]->StreamRemoved(stream);
        }
    }
}

// Call with the loop's lock held, because listeners_ has no lock of its own. Null and already
// registered listeners are ignored, and a second registration therefore gets no replay.
void ServerStreams::AddListener(IServerStreamsListener* listener, bool replay) {
    if (listener == nullptr ||
        std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) {
        return;
    }
    listeners_.push_back(listener);
    if (replay) {
        // Replays from a copy, so the table lock is free while the listener runs.
        for (const ServerStream& stream : Snapshot()) {
            listener->StreamAdded(stream);
        }
    }
}

void ServerStreams::RemoveListener(IServerStreamsListener* listener, bool reportRemoved) {
    const auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (it == listeners_.end()) {
        return;
    }
    // Taken out before the reports, so the listener is no longer registered when it hears of the
    // removals. These concern this listener alone: the streams stay in the table.
    listeners_.erase(it);
    if (reportRemoved) {
        for (const ServerStream& stream : Snapshot()) {
            listener->StreamRemoved(stream);
        }
    }
}

// Returns copies, which the caller may use without a lock and which later events do not change.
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

PulseSourceInfo ServerStreams::SourceInfo(const Source& source) {
    PulseSourceInfo info;
    info.name = source.name;
    info.description = source.description;
    info.isMonitor = source.monitor;
    info.sampleRate = source.sampleRate;
    info.channels = source.channels;
    return info;
}

std::vector<PulseSourceInfo> ServerStreams::Sources() const {
    const std::lock_guard<std::mutex> lock(tableLock_);
    std::vector<PulseSourceInfo> all;
    for (const auto& [index, source] : sources_) {
        all.push_back(SourceInfo(source));
    }
    return all;
}

std::optional<PulseSourceInfo> ServerStreams::SourceNamed(const std::string& name) const {
    if (name.empty()) {
        return std::nullopt;
    }
    const std::lock_guard<std::mutex> lock(tableLock_);
    for (const auto& [index, source] : sources_) {
        // An entry without a usable rate or channel count is passed over as if the name were
        // unknown.
        if (source.name == name && source.sampleRate > 0 && source.channels > 0) {
            return SourceInfo(source);
        }
    }
    return std::nullopt;
}

std::optional<PulseSourceInfo> ServerStreams::DefaultSourceInfo() const {
    // Two separate lockings: DefaultSource has released the table lock before SourceNamed takes it
    // again, as the mutex is not recursive.
    return SourceNamed(DefaultSource());
}

// Built from the sink's own entry, with the sink's rate and channel count, so it works even when
// the monitor is not yet in the source table. The description stays empty.
std::optional<PulseSourceInfo> ServerStreams::DefaultSinkMonitor() const {
    const std::lock_guard<std::mutex> lock(tableLock_);
    for (const auto& [index, sink] : sinks_) {
        if (sink.name == defaultSink_ && !sink.name.empty() && !sink.monitorSource.empty() &&
            sink.sampleRate > 0 && sink.channels > 0) {
            PulseSourceInfo monitor;
            monitor.name = sink.monitorSource;
            monitor.isMonitor = true;
            monitor.sampleRate = sink.sampleRate;
            monitor.channels = sink.channels;
            return monitor;
        }
    }
    return std::nullopt;
}

// No value means the source is not known, which callers must tell apart from false, known and not
// muted.
std::optional<bool> ServerStreams::SourceMuted(const std::string& name) const {
    const std::lock_guard<std::mutex> lock(tableLock_);
    for (const auto& [index, source] : sources_) {
        if (source.name == name) {
            return source.muted;
        }
    }
    return std::nullopt;
}

uint32_t ServerStreams::SourceIndex(const std::string& name) const {
    const std::lock_guard<std::mutex> lock(tableLock_);
    for (const auto& [index, source] : sources_) {
        if (source.name == name) {
            return index;
        }
    }
    // PulseAudio's own "no such object" index, so zero remains a valid answer.
    return PA_INVALID_INDEX;
}

std::string ServerStreams::ServerName() const {
    const std::lock_guard<std::mutex> lock(tableLock_);
    return serverName_;
}

// Runs on the loop's thread with just an index in hand. New and changed objects are handled alike
// by asking for their current state; a removed one can no longer be asked about and is dropped
// directly.
void ServerStreams::OnEvent(void* user, pa_subscription_event_type_t type, uint32_t index) {
    auto* self = static_cast<ServerStreams*>(user);
    if (!self->context_) {
        return;
    }
    using namespace PulseQuery;
    pa_context* c = self->context_->Get();
    const unsigned facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    // The event type is a value within the masked bits, not a flag, so it is compared as a whole.
    const bool removed = (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE;
    switch (facility) {
    case PA_SUBSCRIPTION_EVENT_SINK_INPUT:
        if (removed) {
            self->Remove(ServerStream::Kind::Playback, index);
        } else {
            self->pending_.Add(pa_context_get_sink_input_info(
                c, index,
                Forward<pa_sink_input_info, ServerStreams, &ServerStreams::OnSinkInput,
                        &ServerStreams::OnAnswerDone>,
                self));
        }
        break;
    case PA_SUBSCRIPTION_EVENT_SOURCE_OUTPUT:
        if (removed) {
            self->Remove(ServerStream::Kind::Record, index);
        } else {
            self->pending_.Add(pa_context_get_source_output_info(
                c, index,
                Forward<pa_source_output_info, ServerStreams, &ServerStreams::OnSourceOutput,
                        &ServerStreams::OnAnswerDone>,
                self));
        }
        break;
    case PA_SUBSCRIPTION_EVENT_SINK:
        if (removed) {
            {
                const std::lock_guard<std::mutex> lock(self->tableLock_);
                // The inner block ends the table lock before DeviceChanged, which takes the same
                // lock again.
                self->sinks_.erase(index);
            }
            // With the sink already erased, Resolve finds no device, so the streams that were on
            // it are reported changed with empty device names.
            self->DeviceChanged(true, index);
            self->TellDevicesChanged();
        } else {
            self->pending_.Add(pa_context_get_sink_info_by_index(
                c, index,
                Forward<pa_sink_info, ServerStreams, &ServerStreams::OnSink,
                        &ServerStreams::OnAnswerDone>,
                self));
        }
        break;
    case PA_SUBSCRIPTION_EVENT_SOURCE:
        if (removed) {
            {
                const std::lock_guard<std::mutex> lock(self->tableLock_);
                self->sources_.erase(index);
            }
            self->DeviceChanged(false, index);
            self->TellDevicesChanged();
        } else {
            self->pending_.Add(pa_context_get_source_info_by_index(
                c, index,
                Forward<pa_source_info, ServerStreams, &ServerStreams::OnSource,
                        &ServerStreams::OnAnswerDone>,
                self));
        }
        break;
    case PA_SUBSCRIPTION_EVENT_SERVER:
        // Asked for again because the default sink or source may be another one now.
        self->pending_.Add(pa_context_get_server_info(
            c, ForwardServer<ServerStreams, &ServerStreams::OnServer, &ServerStreams::OnAnswerDone>,
            self));
        break;
    default:
        break;
    }
}

void ServerStreams::OnServer(const pa_server_info& info) {
    {
        const std::lock_guard<std::mutex> lock(tableLock_);
        // The server may have no default device; the name is then null and stored as empty.
        defaultSink_ = info.default_sink_name ? info.default_sink_name : "";
        defaultSource_ = info.default_source_name ? info.default_source_name : "";
        serverName_ = info.server_name ? info.server_name : "";
    }
    TellDevicesChanged();
}

void ServerStreams::OnAnswerDone() {
    // The end of a list or of one answer (a stream gone meanwhile ends with an error): Attach
    // may be waiting for it.
    if (context_) {
        context_->Loop().Signal();
    }
}

void ServerStreams::OnSinkInput(const pa_sink_input_info& info) {
    ServerStream stream;
    stream.kind = ServerStream::Kind::Playback;
    stream.index = info.index;
    stream.device = info.sink;
    stream.corked = info.corked != 0;
    ReadProperties(stream, info.proplist);
    // Resolved before storing, so listeners see the device facts in the first report. If the sink
    // is not known yet they stay empty until OnSink brings them through DeviceChanged.
    Resolve(stream);
    Store(std::move(stream));
}

void ServerStreams::OnSourceOutput(const pa_source_output_info& info) {
    ServerStream stream;
    stream.kind = ServerStream::Kind::Record;
    stream.index = info.index;
    stream.device = info.source;
    stream.corked = info.corked != 0;
    ReadProperties(stream, info.proplist);
    // The method is checked for null before the comparison. Either sign is enough: the resampling
    // method "peaks", or the property "stream.monitor" set to exactly "true".
    stream.peakDetect = (info.resample_method && std::strcmp(info.resample_method, "peaks") == 0) ||
                        Property(info.proplist, "stream.monitor") == "true";
    Resolve(stream);
    Store(std::move(stream));
}

void ServerStreams::OnSink(const pa_sink_info& info) {
    {
        const std::lock_guard<std::mutex> lock(tableLock_);
        // Creates the entry or overwrites the one held, so first answers and later changes share
        // this path.
        Sink& sink = sinks_[info.index];
        sink.name = info.name ? info.name : "";
        sink.description = info.description ? info.description : "";
        sink.monitorSource = info.monitor_source_name ? info.monitor_source_name : "";
        sink.sampleRate = static_cast<int>(info.sample_spec.rate);
        sink.channels = info.sample_spec.channels;
    }
    // Brings streams that were stored before this answer up to date; those whose facts stay the
    // same cause no report.
    DeviceChanged(true, info.index);
    TellDevicesChanged();
}

void ServerStreams::OnSource(const pa_source_info& info) {
    {
        const std::lock_guard<std::mutex> lock(tableLock_);
        Source& source = sources_[info.index];
        source.name = info.name ? info.name : "";
        source.description = info.description ? info.description : "";
        // The server gives the invalid index here for a source that is not a sink's monitor.
        source.monitor = info.monitor_of_sink != PA_INVALID_INDEX;
        source.muted = info.mute != 0;
        source.sampleRate = static_cast<int>(info.sample_spec.rate);
        source.channels = info.sample_spec.channels;
    }
    DeviceChanged(false, info.index);
    TellDevicesChanged();
}

void ServerStreams::TellDevicesChanged() {
    if (listener_) {
        listener_->DevicesChanged();
    }
    for (size_t i = 0; i < listeners_.size(); ++i) {
        listeners_[i]->DevicesChanged();
    }
}

void ServerStreams::Resolve(ServerStream& stream) const {
    // Cleared first, so that a stream whose device has gone or changed keeps no facts of the old
    // one.
    stream.deviceName.clear();
    stream.monitorSource.clear();
    stream.onMonitor = false;
    // Resolve takes the table lock itself; calling it with that lock held would deadlock.
    const std::lock_guard<std::mutex> lock(tableLock_);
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
        // The map gets a copy, which leaves the parameter intact for the reports made after the
        // lock is released.
        auto [it, inserted] = streams_.try_emplace(Key{stream.kind, stream.index}, stream);
        if (!inserted) {
            // An identical answer ends here without a report. DeviceChanged relies on this, as it
            // stores affected streams again even when nothing about them differs.
            if (it->second == stream) {
                return;
            }
            it->second = stream;
        }
        added = inserted;
    }
    // A listener may add or remove listeners from its report: walk by index.
    if (listener_) {
        added ? listener_->StreamAdded(stream) : listener_->StreamChanged(stream);
    }
    for (size_t i = 0; i < listeners_.size(); ++i) {
        added ? listeners_[i]->StreamAdded(stream) : listeners_[i]->StreamChanged(stream);
    }
}

void ServerStreams::Remove(ServerStream::Kind kind, uint32_t index) {
    ServerStream stream;
    {
        const std::lock_guard<std::mutex> lock(tableLock_);
        const auto it = streams_.find(Key{kind, index});
        // A stream can come and go before its details were stored; as it was not reported added,
        // its removal is not reported either.
        if (it == streams_.end()) {
            return;
        }
        // Moved out before the erase, so listeners receive the stream's last known state.
        stream = std::move(it->second);
        streams_.erase(it);
    }
    if (listener_) {
        listener_->StreamRemoved(stream);
    }
    for (size_t i = 0; i < listeners_.size(); ++i) {
        listeners_[i]->StreamRemoved(stream);
    }
}

// Sinks and sources are numbered separately, so the kind must match as well as the index: a change
// of sink 3 touches playback streams on device 3 but not recording streams on source 3.
void ServerStreams::DeviceChanged(bool sink, uint32_t index) {
    const ServerStream::Kind kind =
        sink ? ServerStream::Kind::Playback : ServerStream::Kind::Record;
    std::vector<ServerStream> affected;
    {
        const std::lock_guard<std::mutex> lock(tableLock_);
        for (const auto& [key, stream] : streams_) {
            if (key.kind == kind && stream.device == index) {
                // Copies are collected first because Resolve and Store each take the table lock,
                // and listeners called from Store may query the table.
                affected.push_back(stream);
            }
        }
    }
    for (ServerStream& stream : affected) {
        Resolve(stream);
        Store(std::move(stream));
    }
}
