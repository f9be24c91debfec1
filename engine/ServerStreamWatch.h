#pragma once
// The server's streams for whoever watches them outside a recording (the settings dialog's
// list of applications, the detection of calls), as the program's sound server session
// (SoundServer) keeps them: it survives the server's restarts, reporting every stream removed
// when the server goes and every stream added once it is back and read afresh.
//
// Threads: Start and Stop on the owner's thread. The listener runs on the session's loop
// thread (see ServerStreams), and on the owner's thread for the additions of Start and the
// removals of Stop; never two at once. Snapshot from any thread.
#include "engine/ServerStreams.h"
#include "engine/SoundServer.h"

#include <memory>
#include <string>
#include <vector>

class ServerStreamWatch {
public:
    // How long the server may take to answer at the start.
    static constexpr int kServerTimeoutMs = 3000;

    // `listener` may be null; not owned, outlives the watch.
    explicit ServerStreamWatch(IServerStreamsListener* listener = nullptr);
    ~ServerStreamWatch();
    ServerStreamWatch(const ServerStreamWatch&) = delete;
    ServerStreamWatch& operator=(const ServerStreamWatch&) = delete;

    // Joins the session (waits for its first reading of the server's streams, up to the
    // timeout); every stream known is reported added. Returns whether the server answered;
    // without one the watch goes on and follows a server once one comes.
    bool Start();
    // Ends the watch; every known stream is reported removed before it returns.
    void Stop();
    // True while connected to a server.
    bool Connected() const;
    std::vector<ServerStream> Snapshot() const;
    // The server's default source (empty while not known).
    std::string DefaultSource() const;

private:
    IServerStreamsListener* listener_;
    std::shared_ptr<SoundServer> server_;
};
