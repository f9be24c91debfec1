#pragma once
// The program's one session with the sound server: one connection (PulseContext) on one
// threaded main loop (PulseMainloop, the session's only thread), and one model of the
// server's sinks, sources and streams (ServerStreams) kept current from the server's events.
// Everything in the program that talks to the server shares it: the device lists, the watch
// of the server's streams, the capture of a recording and of chosen applications, the level
// meters, the microphone's mute watch and playback; they read the model or subscribe to it
// (AddListener) and make their streams on the one connection.
//
// When the server goes away, every stream in the model is reported removed, and the session
// connects again every second, on the loop's own timer, until a server answers; it then reads
// everything afresh (every stream is reported added). The streams made on the former
// connection are dead (lost); their owners open them again on the new one.
//
// Acquire hands out the session shared by everyone who holds it, for the server the
// environment names; it ends with its last holder (never released on the loop's thread).
// Threads: the loop's thread runs the listeners (with the loop's lock held; see
// ServerStreams); everything else from any other thread.
#include "engine/PulseContext.h"
#include "engine/PulseMainloop.h"
#include "engine/ServerStreams.h"

#include <pulse/mainloop-api.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class SoundServer {
public:
    // How often a lost server is tried again.
    static constexpr int kRetryMs = 1000;

    // The session everyone shares; made (and its first connection begun) when nobody holds one.
    static std::shared_ptr<SoundServer> Acquire();
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    // Waits until the session is connected and the model read (true), or the connection being
    // made failed or `timeoutMs` passed (false: no server answers now).
    bool WaitConnected(int timeoutMs);
    // Connected now (the model may still be being read).
    bool Connected() const;
    // How many connections were made so far: a stream made on an older one is dead.
    uint64_t Generation() const { return generation_.load(); }
    // Waits until the model holds every change the server made before this call (two round
    // trips, so that the questions its events raised are answered too). False without a server.
    bool Sync(int timeoutMs);

    // With the loop's lock held (see ServerStreams::AddListener/RemoveListener).
    void AddListener(IServerStreamsListener* listener, bool replay) {
        model_.AddListener(listener, replay);
    }
    void RemoveListener(IServerStreamsListener* listener, bool reportRemoved) {
        model_.RemoveListener(listener, reportRemoved);
    }

    PulseMainloop& Loop() { return loop_; }
    PulseContext& Context() { return context_; }
    const ServerStreams& Model() const { return model_; }

private:
    SoundServer();
    static void OnStateChanged(void* user);
    static void OnRetry(pa_mainloop_api* api, pa_time_event* event, const struct timeval* when,
                        void* user);
    // Loop's thread: arms the timer that connects again.
    void ScheduleRetry();
    // The server the environment names (PULSE_SERVER; empty for the session's default).
    static std::string ServerAddress();

    const std::string address_; // ServerAddress() when the session was made
    PulseMainloop loop_;
    PulseContext context_{loop_};
    ServerStreams model_;
    pa_time_event* retry_ = nullptr; // under the loop's lock
    bool ending_ = false;            // under the loop's lock
    std::atomic<uint64_t> generation_{0};
};
