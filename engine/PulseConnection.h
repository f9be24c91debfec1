#pragma once
// A connection of its own to the sound server: a threaded main loop and a context on it,
// released in reverse order, for a client that must not share the program's session
// (SoundServer), such as a second program in a test.
// Thread: the controlling thread (or the capture stand-in's, which reconnects).
#include "engine/PulseContext.h"
#include "engine/PulseMainloop.h"

#include <memory>

class PulseConnection {
public:
    PulseConnection() = default;
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // Connects when not connected (a dead connection is replaced). Every stream made on the
    // former connection must be gone. False when no server answered within the timeout.
    bool Ensure(int timeoutMs);
    // True while connected.
    bool Connected() const;
    // Ends the connection. Every stream made on it must be gone.
    void Reset();
    // The connection; only after a successful Ensure.
    PulseContext& Context() { return *context_; }

private:
    std::unique_ptr<PulseMainloop> loop_;
    std::unique_ptr<PulseContext> context_;
};
