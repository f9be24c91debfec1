#pragma once
// Live levels of the applications that play now, by process binary, for a list from which the
// user picks the call's program: a level meter's record stream (peak detection, 25 values a
// second, pa_stream_set_monitor_stream) on every other program's playback stream, on a
// connection of its own. Meant to run while such a list is shown.
//
// Threads: Start/Stop on the owner's thread; Level from any thread. A thread of its own opens
// and closes the meters as the programs' streams come and go (and connects again after the
// server went); the meters' callbacks run on the connection's loop thread.
#include "engine/PeriodicWorker.h"
#include "engine/PulseConnection.h"
#include "engine/ServerStreams.h"

#include <pulse/stream.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class AppLevelMeters : private IServerStreamsListener {
public:
    static constexpr int kServerTimeoutMs = 3000;
    static constexpr int kCheckMs = 250;

    AppLevelMeters() = default;
    ~AppLevelMeters() override;
    AppLevelMeters(const AppLevelMeters&) = delete;
    AppLevelMeters& operator=(const AppLevelMeters&) = delete;

    // Starts watching (connects on its own thread). Never waits for the server.
    void Start();
    void Stop();
    // The peak (0..1) of the binary's streams over the latest quarter second; 0 when none
    // of them plays.
    float Level(const std::string& binary) const;

private:
    struct Meter {
        AppLevelMeters* owner = nullptr;
        std::string binary;
        pa_stream* stream = nullptr; // under the loop's lock
    };
    struct Peak {
        float value = 0.0F;
        int64_t atNs = 0;
    };

    void StreamAdded(const ServerStream&) override { Poke(); }
    void StreamChanged(const ServerStream&) override { Poke(); }
    void StreamRemoved(const ServerStream&) override { Poke(); }
    static void OnRead(pa_stream* stream, size_t bytes, void* user);
    void Poke();
    // On the meters' thread: connects when needed and opens / closes meters.
    void Reconcile();
    void CloseMeters();

    PulseConnection connection_;
    ServerStreams streams_{this};
    std::map<uint32_t, std::unique_ptr<Meter>> meters_; // by sink input; meters' thread
    mutable std::mutex levelLock_;
    std::map<std::string, Peak> peaks_; // by binary
    PeriodicWorker worker_;             // runs Reconcile; stopped before the members above go
};
