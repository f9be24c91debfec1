#pragma once
// Keeps the sound server's streams of every program in view: its playback streams (sink
// inputs) and its record streams (source outputs), each with the device it plays to or
// records from, whether it is corked, and the properties by which a program names itself.
// Every addition, change and removal is reported to a listener, in the server's order.
//
// It watches one PulseContext at a time (Attach). When that connection dies the owner
// detaches it (every stream is reported removed) and attaches the next one, which reads
// everything afresh (every stream is reported added); ServerStreamWatch does that on a
// connection of its own.
//
// Threads: Attach and Detach on any thread but the loop's, without the loop's lock. The
// listener runs on the loop's thread with the loop locked: it may ask libpulse for more
// (create streams, send requests) but must never lock or wait on the loop. Snapshot and Find
// may be called from any thread, the listener's included.
#include "engine/PulseContext.h"
#include "engine/PulseOperations.h"

#include <pulse/introspect.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// One stream of the sound server as last reported.
struct ServerStream {
    enum class Kind {
        Playback, // a sink input: a program plays into `device`, a sink
        Record,   // a source output: a program records from `device`, a source
    };
    Kind kind = Kind::Playback;
    uint32_t index = PA_INVALID_INDEX; // the server's index, unique within the kind
    uint32_t device = PA_INVALID_INDEX;
    std::string deviceName; // the sink's or source's name; empty while not known
    // Playback: the monitor source of its sink (what records the sink's sound); empty while
    // not known or the sink has none.
    std::string monitorSource;
    // Record: its source is the monitor of a sink (not a microphone or other input).
    bool onMonitor = false;
    // Record: a level meter's stream, opened with PA_STREAM_PEAK_DETECT (PulseAudio reports
    // its resample method as "peaks", PipeWire marks it "stream.monitor"): it takes no sound
    // for a program, only levels.
    bool peakDetect = false;
    bool corked = false; // paused by its program (or the server)
    bool ours = false;   // a stream of this process (application.process.id is ours)

    // Properties as the program set them (empty when missing).
    std::string applicationName;     // application.name
    std::string applicationIconName; // application.icon_name
    std::string processBinary;       // application.process.binary
    std::string processId;           // application.process.id
    std::string applicationId;       // application.id
    std::string mediaRole;           // media.role
    std::string mediaName;           // media.name

    bool operator==(const ServerStream&) const = default;
};

// Receives the reports of ServerStreams, on the loop's thread (see above).
class IServerStreamsListener {
public:
    virtual ~IServerStreamsListener() = default;
    // A stream appeared (also every stream found when a connection is attached).
    virtual void StreamAdded(const ServerStream& stream) = 0;
    // Something of a known stream changed (moved, corked, uncorked, renamed, ...); `stream`
    // holds the new state.
    virtual void StreamChanged(const ServerStream& stream) = 0;
    // The stream ended (also every stream known when the connection is detached); `stream`
    // holds its last state.
    virtual void StreamRemoved(const ServerStream& stream) = 0;
};

class ServerStreams {
public:
    // `listener` may be null (the table alone is kept); not owned, outlives this.
    explicit ServerStreams(IServerStreamsListener* listener = nullptr);
    // Detaches.
    ~ServerStreams();
    ServerStreams(const ServerStreams&) = delete;
    ServerStreams& operator=(const ServerStreams&) = delete;

    // Starts watching `context` (connected; outlives the attachment), first detaching from
    // the one before. Returns once the server's streams are read and reported (true), or
    // false when the server refused or did not answer within `timeoutMs` (what was read is
    // kept and the watch goes on).
    bool Attach(PulseContext& context, int timeoutMs);
    // Stops watching: nothing more is reported after it returns but the removal of every
    // stream known, which it reports (on the calling thread) before it returns.
    void Detach();
    bool Attached() const { return context_ != nullptr; }

    // Every stream known now, playback streams first, each kind in index order.
    std::vector<ServerStream> Snapshot() const;
    std::optional<ServerStream> Find(ServerStream::Kind kind, uint32_t index) const;
    // The name of the server's default source (empty while not known); any thread.
    std::string DefaultSource() const;

private:
    struct Sink {
        std::string name;
        std::string monitorSource;
    };
    struct Source {
        std::string name;
        bool monitor = false;
    };
    struct Key {
        ServerStream::Kind kind;
        uint32_t index;
        auto operator<=>(const Key&) const = default;
    };

    static void OnEvent(void* user, pa_subscription_event_type_t type, uint32_t index);
    static void OnSinkInput(pa_context* context, const pa_sink_input_info* info, int eol,
                            void* user);
    static void OnSourceOutput(pa_context* context, const pa_source_output_info* info, int eol,
                               void* user);
    static void OnServer(pa_context* context, const pa_server_info* info, void* user);
    static void OnSink(pa_context* context, const pa_sink_info* info, int eol, void* user);
    static void OnSource(pa_context* context, const pa_source_info* info, int eol, void* user);
    static void OnListDone(void* user);
    // Loop's thread: fills the device fields of `stream` from the device tables.
    void Resolve(ServerStream& stream) const;
    // Loop's thread: stores `stream` and reports it as added or changed (nothing when equal).
    void Store(ServerStream stream);
    void Remove(ServerStream::Kind kind, uint32_t index);
    // Loop's thread: a device's facts changed; streams on it are resolved again.
    void DeviceChanged(bool sink, uint32_t index);

    IServerStreamsListener* listener_;
    PulseContext* context_ = nullptr;
    PulseOperations pending_; // under the loop's lock
    // Loop's thread (or the loop's lock): the devices' facts.
    std::map<uint32_t, Sink> sinks_;
    std::map<uint32_t, Source> sources_;
    mutable std::mutex tableLock_; // guards streams_ (readers on any thread)
    std::map<Key, ServerStream> streams_;
    std::string defaultSource_; // under tableLock_
};
