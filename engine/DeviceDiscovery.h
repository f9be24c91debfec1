#pragma once
// Finds the devices of a recording: the microphone through PortAudio, and the system sound,
// which is a PortAudio input named as the default output's loopback where the library lists
// one (Windows' WASAPI host API), and otherwise the monitor source of the PulseAudio
// server's default sink. No server, or a server without a default sink, means no system
// sound. Thread: any; PortAudio must be initialised (PaLibrary). PortAudio is asked under
// PaLock, the sound server without it (its answers may take a while).
#include "engine/PulseContext.h"

#include <optional>
#include <string>

struct DiscoveredDevices {
    // The host API's default input (the microphone when only the microphone is recorded).
    int wasapiInputDevice = -1;
    // The chosen input device, or the default input (the microphone when recording both).
    int inputDevice = -1;
    // The default output device.
    int outputDevice = -1;
    // A PortAudio input named as the default output's loopback, when the library lists one.
    int loopbackDevice = -1;
    // Otherwise the monitor of the sound server's default sink.
    std::optional<PulseSourceInfo> monitor;
    // The sound server's default source: what PortAudio's ALSA devices of the sound server
    // ("default", "pulse") really read, at its own rate and channel count.
    std::optional<PulseSourceInfo> serverSource;
    // The server source the microphone is routed to: the chosen one when the server has it,
    // otherwise empty (the server's default source).
    std::string microphoneSource;

    bool HasLoopback() const { return loopbackDevice >= 0 || monitor.has_value(); }
};

class DeviceDiscovery {
public:
    // How long the sound server may take to answer each question.
    static constexpr int kServerTimeoutMs = 3000;

    // `chosenInputDevice`: the settings' microphone, -1 for the default input.
    // `chosenSource`: the sound server's source chosen for it, found again by its name; a
    // name the server does not have (any more) leaves the default source.
    static DiscoveredDevices Discover(int chosenInputDevice, const std::string& chosenSource = {});
    // The monitor of the default sink and the default source, asked over one short
    // connection to the sound server.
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
    // The rate and channel count to read `device` with: its default rate and at most
    // `maxChannels` of its channels; for the sound server's own ALSA devices, whose reported
    // rate (44100) and channels (32) are the plugin's and not the microphone's, the
    // server's default source's, when PortAudio accepts them.
    static void CaptureFormat(int device, const DiscoveredDevices& found, int maxChannels,
                              int& channels, double& sampleRate);
    // True when PortAudio knows `device` and it has input channels.
    static bool IsInputDevice(int device);
};
