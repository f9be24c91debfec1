#pragma once
// ServerStreams on a connection of its own that survives the sound server: a thread checks
// the connection every second and, once the server is gone, reports every stream removed and
// connects again (every couple of seconds) until the server answers, then reads everything
// afresh. For whoever watches the streams outside a recording (the settings dialog's list of
// applications, the detection of calls).
//
// Threads: Start and Stop on the owner's thread. The listener runs on the connection's loop
// thread (see ServerStreams), and on the watch's thread for the removals when the server
// went; never two at once. Snapshot from any thread.
#include "engine/PulseConnection.h"
#include "engine/ServerStreams.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class ServerStreamWatch {
public:
    // How long the server may take to answer each question.
    static constexpr int kServerTimeoutMs = 3000;
    // How often the connection is checked, and tried again while there is no server.
    static constexpr int kCheckMs = 1000;

    // `listener` may be null; not owned, outlives the watch.
    explicit ServerStreamWatch(IServerStreamsListener* listener = nullptr);
    ~ServerStreamWatch();
    ServerStreamWatch(const ServerStreamWatch&) = delete;
    ServerStreamWatch& operator=(const ServerStreamWatch&) = delete;

    // Connects (waits for the first reading of the server's streams, up to the timeout) and
    // keeps watching on a thread of its own. Returns whether the server answered; without
    // one the watch goes on and connects when a server comes.
    bool Start();
    // Ends the watch; every known stream is reported removed before it returns.
    void Stop();
    // True while connected to a server.
    bool Connected() const;
    std::vector<ServerStream> Snapshot() const { return streams_.Snapshot(); }
    // The server's default source (empty while not known).
    std::string DefaultSource() const { return streams_.DefaultSource(); }

private:
    // True when connected and the streams are attached (the watch's thread, or Start).
    bool EnsureAttached();
    void Run();

    ServerStreams streams_;
    PulseConnection connection_; // used by the watch's thread only, once it runs
    std::thread thread_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    bool stop_ = false;      // under lock_
    bool connected_ = false; // under lock_
};
