#pragma once
// Routes the sound server's ALSA device ("pulse", "default") to one source while a PortAudio
// stream on it is opened: the ALSA plugin connects its recording to the source named by
// PULSE_SOURCE, read when the stream is opened. The earlier value comes back when the route
// goes. An empty name changes nothing (the server's default source is read).
// Thread: the thread opening the stream; no other thread may change the environment meanwhile.
#include <optional>
#include <string>

class PulseSourceRoute {
public:
    explicit PulseSourceRoute(const std::string& sourceName);
    ~PulseSourceRoute();
    PulseSourceRoute(const PulseSourceRoute&) = delete;
    PulseSourceRoute& operator=(const PulseSourceRoute&) = delete;

private:
    bool active_ = false;
    std::optional<std::string> previous_;
};
