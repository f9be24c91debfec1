#pragma once
// Keeps the sound server's streams of every program in view: its playback streams (sink
// inputs) and its record streams (source outputs), each with the device it plays to or
// records from, whether it is corked, and the properties by which a program names itself.
// Every addition, change and removal is reported to a listener, in the server's order.
//
// It also keeps the server's sinks and sources (name, description, format, mute) and its
// defaults, so that it is the one model of the server that the program reads (SoundServer
// keeps it; listeners subscribe to it).
//
// It watches one PulseContext at a time (Attach). When that connection dies the owner
// detaches it (every stream is reported removed) and attaches the next one, which reads
// everything afresh (every stream is reported added); SoundServer does that for the
// program's session.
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
    virtual void StreamAdded(const ServerStream&) {}
    // Something of a known stream changed (moved, corked, uncorked, renamed, ...); `stream`
    // holds the new state.
    virtual void StreamChanged(const ServerStream&) {}
    // The stream ended (also every stream known when the connection is detached); `stream`
    // holds its last state.
    virtual void StreamRemoved(const ServerStream&) {}
    // The server's devices or defaults changed (a sink or source came, went or changed: its
    // mute, its format; the default sink or source is another one).
    virtual void DevicesChanged() {}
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
    // stream known, which it reports before it returns.
    void Detach();
    bool Attached() const { return context_ != nullptr; }

    // The same with the loop's lock held (on the loop's thread, in a callback of `context`):
    // the reading is sent and its answers come later; Read() says when they all came.
    bool AttachLocked(PulseContext& context);
    void DetachLocked();
    // With the loop's lock held: the reading sent at the attachment is complete.
    bool Read() const;

    // With the loop's lock held: `listener` is told everything from now on; with `replay`
    // it is first told of every stream known as added. A listener added twice is told once.
    void AddListener(IServerStreamsListener* listener, bool replay);
    // With the loop's lock held: nothing more is told to `listener`; with `reportRemoved` it
    // is told of every stream known as removed first.
    void RemoveListener(IServerStreamsListener* listener, bool reportRemoved);

    // Every stream known now, playback streams first, each kind in index order.
    std::vector<ServerStream> Snapshot() const;
    std::optional<ServerStream> Find(ServerStream::Kind kind, uint32_t index) const;
    // The name of the server's default source (empty while not known); any thread.
    std::string DefaultSource() const;

    // --- The server's devices as last reported; any thread. ---
    // Every source, in the server's order.
    std::vector<PulseSourceInfo> Sources() const;
    // The source called `name`, with a usable format; nothing when there is none.
    std::optional<PulseSourceInfo> SourceNamed(const std::string& name) const;
    // The server's default source (the microphone), with a usable format.
    std::optional<PulseSourceInfo> DefaultSourceInfo() const;
    // The monitor of the server's default sink, in the sink's format.
    std::optional<PulseSourceInfo> DefaultSinkMonitor() const;
    // Whether the source called `name` is muted; nothing when the source is not known.
    std::optional<bool> SourceMuted(const std::string& name) const;
    // The index of the source called `name` (PA_INVALID_INDEX when not known).
    uint32_t SourceIndex(const std::string& name) const;
    // The server's name ("pulseaudio", "PulseAudio (on PipeWire 0.3.65)").
    std::string ServerName() const;

private:
    struct Sink {
        std::string name;
        std::string description;
        std::string monitorSource;
        int sampleRate = 0;
        int channels = 0;
    };
    struct Source {
        std::string name;
        std::string description;
        bool monitor = false;
        bool muted = false;
        int sampleRate = 0;
        int channels = 0;
    };
    struct Key {
        ServerStream::Kind kind;
        uint32_t index;
        auto operator<=>(const Key&) const = default;
    };

    static void OnEvent(void* user, pa_subscription_event_type_t type, uint32_t index);
    // The server's answers, on the loop's thread (PulseQuery::Forward).
    void OnSinkInput(const pa_sink_input_info& info);
    void OnSourceOutput(const pa_source_output_info& info);
    void OnServer(const pa_server_info& info);
    void OnSink(const pa_sink_info& info);
    void OnSource(const pa_source_info& info);
    void OnAnswerDone();
    // Loop's thread: fills the device fields of `stream` from the device tables.
    void Resolve(ServerStream& stream) const;
    // Loop's thread: stores `stream` and reports it as added or changed (nothing when equal).
    void Store(ServerStream stream);
    void Remove(ServerStream::Kind kind, uint32_t index);
    // Loop's thread: a device's facts changed; streams on it are resolved again.
    void DeviceChanged(bool sink, uint32_t index);
    void TellDevicesChanged();
    static PulseSourceInfo SourceInfo(const Source& source);

    IServerStreamsListener* listener_;
    std::vector<IServerStreamsListener*> listeners_; // under the loop's lock
    PulseContext* context_ = nullptr;
    PulseOperations pending_;            // under the loop's lock
    std::vector<pa_operation*> reading_; // the attachment's reading; under the loop's lock
    mutable std::mutex tableLock_;       // guards what follows (readers on any thread)
    std::map<Key, ServerStream> streams_;
    std::map<uint32_t, Sink> sinks_;
    std::map<uint32_t, Source> sources_;
    std::string defaultSink_;
    std::string defaultSource_;
    std::string serverName_;
};
