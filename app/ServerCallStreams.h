#pragma once
// The call detection's view of the sound server: the streams of every program as the
// program's ServerStreamWatch keeps them (on a connection of its own that survives the
// server's restarts; its owner runs it all the time), in the terms of CallDetector. A record
// stream counts as on an input source unless its source is the monitor of a sink that is not
// the server's default source. UI thread.
#include "app/ICallStreams.h"
#include "engine/ServerStreamWatch.h"

class ServerCallStreams : public ICallStreams {
public:
    // `watch` outlives this.
    explicit ServerCallStreams(const ServerStreamWatch& watch) : watch_(watch) {}

    // The watch runs anyway.
    void Start() override {}
    void Stop() override {}
    std::vector<CallDetector::Stream> Streams() const override;

    // The same, from a list of the server's streams and its default source.
    static std::vector<CallDetector::Stream> FromServer(const std::vector<ServerStream>& streams,
                                                        const std::string& defaultSource);

private:
    const ServerStreamWatch& watch_;
};
