#pragma once
// Finds the devices of a recording on the sound server: the microphone is a source, found by
// its name, or the server's default source when none is chosen or the chosen one is gone; the
// system sound is the monitor source of the server's default sink. No server, or a server
// without a default sink, means no system sound. Thread: any; each look-up reads the program's
// sound server session (SoundServer) once it holds every change made before it.
#include "engine/PulseContext.h"

#include <optional>
#include <string>

struct DiscoveredDevices {
    // The monitor of the sound server's default sink: the system sound.
    std::optional<PulseSourceInfo> monitor;
    // The source the microphone is read from: the chosen one when the server has it,
    // otherwise the server's default source, at its own rate and channel count.
    std::optional<PulseSourceInfo> serverSource;
    // The source name the settings chose for the microphone; empty for the default source.
    std::string requestedSource;
    // `requestedSource` when the server has it, otherwise empty (the default source stands in).
    std::string microphoneSource;

    bool HasLoopback() const { return monitor.has_value(); }
    // A source was chosen but the server does not have it (any more).
    bool RequestedSourceGone() const {
        return !requestedSource.empty() && microphoneSource != requestedSource;
    }
};

class DeviceDiscovery {
public:
    // How long the sound server may take to answer each question.
    static constexpr int kServerTimeoutMs = 3000;

    // `chosenSource`: the source chosen for the microphone, found again by its name; a name
    // the server does not have (any more) leaves the default source.
    static DiscoveredDevices Discover(const std::string& chosenSource = {});
    // The monitor of the default sink and the default source, as the sound server session
    // knows them.
    struct ServerDevices {
        std::optional<PulseSourceInfo> monitor;
        std::optional<PulseSourceInfo> source;
        // `chosenSource` when the server has it.
        std::optional<PulseSourceInfo> chosen;
    };
    static ServerDevices AskServer(int timeoutMs, const std::string& chosenSource = {});
    static std::optional<PulseSourceInfo> DefaultSinkMonitor(int timeoutMs) {
        return AskServer(timeoutMs).monitor;
    }
};
