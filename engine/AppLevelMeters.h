#pragma once
// Live levels of the applications that play now, by process binary, for a list from which the
// user picks the call's program: a level meter's record stream (peak detection, 25 values a
// second, pa_stream_set_monitor_stream) on every other program's playback stream, made on the
// sound server session's connection as its model reports the streams come and go (and come
// back after the server restarted). Meant to run while such a list is shown.
//
// Threads: Start/Stop on the owner's thread; Level from any thread. The meters are opened,
// closed and read on the session's loop thread, in its reports; no thread of their own.
#include "engine/ServerStreams.h"
#include "engine/SoundServer.h"

#include <pulse/stream.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class AppLevelMeters : private IServerStreamsListener {
public:
    AppLevelMeters() = default;
    ~AppLevelMeters() override;
    AppLevelMeters(const AppLevelMeters&) = delete;
    AppLevelMeters& operator=(const AppLevelMeters&) = delete;

    // Starts watching. Never waits for the server.
    void Start();
    void Stop();
    // The peak (0..1) of the binary's streams over the latest quarter second; 0 when none
    // of them plays.
    float Level(const std::string& binary) const;

private:
    struct StreamDeleter {
        void operator()(pa_stream* stream) const;
    };
    struct Meter {
        AppLevelMeters* owner = nullptr;
        std::string binary;
        std::string monitorSource;
        std::unique_ptr<pa_stream, StreamDeleter> stream; // under the loop's lock
    };
    struct Peak {
        float value = 0.0F;
        int64_t atNs = 0;
    };

    // Loop's thread: a meter for every other program's playback stream.
    void StreamAdded(const ServerStream& stream) override { Follow(stream); }
    void StreamChanged(const ServerStream& stream) override { Follow(stream); }
    void StreamRemoved(const ServerStream& stream) override;
    void Follow(const ServerStream& stream);
    static void OnRead(pa_stream* stream, size_t bytes, void* user);

    std::shared_ptr<SoundServer> server_;
    std::map<uint32_t, std::unique_ptr<Meter>> meters_; // by sink input; under the loop's lock
    mutable std::mutex levelLock_;
    std::map<std::string, Peak> peaks_; // by binary
};
