#pragma once
// Where the detection of calls reads the sound server's streams of other programs from.
// UI thread; Streams() never waits for the server.
#include "app/CallDetector.h"

#include <vector>

class ICallStreams {
public:
    virtual ~ICallStreams() = default;
    // Begins / ends watching the server (a watch survives the server's restarts).
    virtual void Start() = 0;
    virtual void Stop() = 0;
    // The streams as last reported (empty while there is no server).
    virtual std::vector<CallDetector::Stream> Streams() const = 0;
};
