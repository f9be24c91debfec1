#pragma once
// A PulseAudio server of one test's own (or, with SONAVERK_SOUND_SERVER=pipewire in the
// environment, PipeWire with its PulseAudio server, as a Debian 12 desktop runs it), so that tests
// which play tones, change the default sink, unload sinks or stop the server never disturb another
// test running at the same time. It is laid out as the test environment's server: null sinks
// "speakers" (the default sink; its monitor is the system sound) and "micsink" (its monitor is the
// default source, the microphone). While it runs, PULSE_SERVER points at it, so libpulse and
// libpulse-simple reach it. Make one before any audio thread.
//
// Its sinks behave as a desktop's do: nothing keeps them busy. An idle null sink renders in
// long blocks and is suspended after a few seconds (PulseAudio's module-suspend-on-idle,
// WirePlumber's own timeout); a sink on which only a large-buffer player plays renders up
// to two seconds ahead. A test that wants a sink on a short period says so (KeepSinkRunning).
#include "tests/support/TempDir.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

class PrivatePulseServer {
public:
    struct Layout {
        int speakersRate = 48000;
        int speakersChannels = 2;
        int micRate = 48000;
        int micChannels = 2;
    };

    PrivatePulseServer() : PrivatePulseServer(Layout{}) {}
    explicit PrivatePulseServer(const Layout& layout);
    // Stops the server and gives PULSE_SERVER its former value.
    ~PrivatePulseServer();
    PrivatePulseServer(const PrivatePulseServer&) = delete;
    PrivatePulseServer& operator=(const PrivatePulseServer&) = delete;

    // True when the server answered after it was started.
    bool Ok() const { return ok_; }
    // Runs pactl against this server; returns its exit status.
    int Pactl(const std::string& arguments) const;
    // pactl's output for `arguments` (empty on failure).
    std::string PactlOutput(const std::string& arguments) const;
    // How many connections (clients) the process `pid` holds to the server.
    int ClientsOf(long pid) const;
    // Loads another null sink.
    bool AddSink(const std::string& sinkName, int rate = 48000, int channels = 2);
    // Plugs in a "USB headset": a null sink "headset" and a source "headset_mic" described as
    // "USB headset" that records the sink's monitor.
    bool PlugHeadset();
    // Unloads the null sink `sinkName` (its monitor goes with it); false when not found.
    bool UnloadSink(const std::string& sinkName) const;
    // Ends the server process at once (SIGKILL), as a crash would, and waits for it.
    void Kill();
    // Starts the server again after Kill, on the same socket and with the same sinks, as a
    // sound server restarted by an update or a crash handler. True when it answers.
    bool Restart();

    // Plays silence at a 20 ms latency into `sink` until the server goes, so that it renders
    // on a short period as a sound card's sink does while a low-latency stream plays.
    bool KeepSinkRunning(const std::string& sink, int rate = 48000, int channels = 2);
    // Waits (up to five seconds) until `sink` renders on a short period, as it does once a
    // low-latency stream has played into it for a moment; false when it does not.
    bool WaitForShortLatency(const std::string& sink) const;

private:
    // Starts the server process; sets ok_.
    void Launch();
    void LaunchPipeWire();
    void EndKeepers();

    Layout layout_;
    TempDir dir_;
    bool pipeWire_ = false;
    std::vector<pid_t> servers_; // the server's processes, in the order they started
    std::vector<pid_t> keepers_;
    bool ok_ = false;
    bool hadServer_ = false;
    std::string previousServer_;
    std::string server_;
};

} // namespace testsupport
